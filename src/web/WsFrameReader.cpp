/*
 * Parses a client's WebSocket frames bit by bit, across any split of the input. Between calls it
 * keeps only the partial header, the mask, the control payload and the UTF-8 state. read()
 * collects each header and checks its bits, masking, size and the order of fragments. It then
 * streams the payload: control payloads are unmasked and kept, text is unmasked and checked byte
 * by byte, and binary is skipped. endFrame() reports pings, pongs and closes through WsInput. A
 * failure or a closing frame sets m_done, after which read() takes nothing.
 */
#include "WsFrameReader.h"

#include <QCryptographicHash>

namespace bolaris {

namespace {

// The close codes this reader reports in input.failure: for a broken frame, for text that is not
// UTF-8, and for a message over the limit.
constexpr int kProtocolError = 1002;
constexpr int kInvalidData = 1007;
constexpr int kTooBig = 1009;

// Close, ping and pong use opcodes 8 and up; data and continuation frames use lower ones.
bool isControl(int opcode) { return opcode >= 8; }

// A code a closing frame may carry: those the protocol defines for an
// endpoint to send, and the ranges left to libraries and applications.
bool isSendableCloseCode(int code)
{
    // Codes 1004 to 1006, 1015 to 2999 and those below 1000 or above 4999 fail; a close that
    // carries 1005, for example, is a protocol error.
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

} // namespace

bool WsFrameReader::Utf8::take(unsigned char byte)
{
    // Inside a character, each byte must fall in the range the byte before it set; after the first
    // continuation byte, the range widens back to 80 to BF.
    if (m_need > 0) {
        if (byte < m_low || byte > m_high)
            return false;
        --m_need;
        m_low = 0x80;
        m_high = 0xbf;
        return true;
    }
    // ASCII needs nothing more. C0, C1, F5 to FF and a continuation byte with no lead reach the
    // final else and fail.
    if (byte < 0x80)
        return true;
    // The lead byte; overlong forms, surrogates and code points past U+10FFFF
    // are ruled out by the range of the byte after it.
    if (byte >= 0xc2 && byte <= 0xdf)
        m_need = 1;
    else if (byte >= 0xe0 && byte <= 0xef)
        m_need = 2;
    else if (byte >= 0xf0 && byte <= 0xf4)
        m_need = 3;
    else
        return false;
    // With the narrowed ranges, E0 80 80 fails at its second byte because 80 is below the A0
    // floor, and ED A0 80 fails because A0 is above the 9F ceiling.
    if (byte == 0xe0)
        m_low = 0xa0;
    else if (byte == 0xed)
        m_high = 0x9f;
    else if (byte == 0xf0)
        m_low = 0x90;
    else if (byte == 0xf4)
        m_high = 0x8f;
    return true;
}

bool WsFrameReader::Utf8::isValid(QByteArrayView text)
{
    Utf8 check;
    for (char c : text)
        if (!check.take(static_cast<unsigned char>(c)))
            return false;
    // A text that ends inside a character fails even when every byte fit.
    return check.complete();
}

QByteArray WsFrameReader::frame(Opcode opcode, QByteArrayView payload)
{
    QByteArray out;
    const qsizetype size = payload.size();
    // Ten bytes covers the largest header: one byte for the flags and opcode, one length byte and
    // eight bytes of extended length; no mask is added.
    out.reserve(size + 10);
    // FIN is always set, so each message goes out as one frame.
    out += char(0x80 | opcode);
    // A length under 126 fits in the second byte, one up to 65535 takes two more bytes, and a
    // larger one takes eight; a 300-byte text gives 0x81, 126, 0x01, 0x2C.
    if (size < 126) {
        out += char(size);
    } else if (size <= 0xffff) {
        out += char(126);
        out += char(size >> 8);
        out += char(size & 0xff);
    } else {
        out += char(127);
        for (int shift = 56; shift >= 0; shift -= 8)
            out += char((quint64(size) >> shift) & 0xff);
    }
    out += payload;
    return out;
}

QByteArray WsFrameReader::acceptKey(QByteArrayView key)
{
    // The handshake answer is the SHA-1 of the client's key followed by the protocol's fixed
    // string, encoded in base64.
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    sha1.addData(key);
    sha1.addData(QByteArrayView("258EAFA5-E914-47DA-95CA-C5AB0DC85B11"));
    return sha1.result().toBase64();
}

bool WsFrameReader::isValidKey(QByteArrayView key)
{
    // 16 bytes always encode as 24 base64 characters with padding, so any other length fails
    // before decoding.
    if (key.size() != 24)
        return false;
    const auto decoded =
        QByteArray::fromBase64Encoding(key.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok && decoded.decoded.size() == 16;
}

bool WsFrameReader::headerComplete()
{
    // The length code is not known until the second byte has arrived.
    if (m_headerSize < 2)
        return false;
    const int lengthCode = m_header[1] & 0x7f;
    const int lengthBytes = lengthCode == 126 ? 2 : lengthCode == 127 ? 8 : 0;
    // Mask bytes are always counted, since unmasked frames are refused. Lengths 126 and 127 add 2
    // or 8 bytes, so a header is 6, 8 or 14 bytes long.
    return m_headerSize == 2 + lengthBytes + 4;
}

qsizetype WsFrameReader::read(QByteArrayView data, WsInput &input)
{
    qsizetype taken = 0;
    while (!m_done && taken < data.size()) {
        if (!m_inPayload) {
            // Header bytes are stored one at a time, so a header split across reads resumes where
            // it stopped.
            m_header[size_t(m_headerSize++)] = static_cast<unsigned char>(data[taken++]);
            if (m_headerSize == 2) {
                const unsigned char first = m_header[0], second = m_header[1];
                m_fin = first & 0x80;
                m_opcode = first & 0x0f;
                const bool known = m_opcode <= Binary || (m_opcode >= Close && m_opcode <= Pong);
                if ((first & 0x70) || !known || !(second & 0x80) ||
                    (isControl(m_opcode) && (!m_fin || (second & 0x7f) > 125))) {
                    input.failure = kProtocolError; // reserved bits, unknown opcode, unmasked, bad control frame
                    m_done = true;
                    break;
                }
                // A continuation needs a message in progress, and a new text or binary frame needs
                // none; control frames may come between fragments.
                if (m_opcode == Continuation ? !m_inMessage : (m_opcode <= Binary && m_inMessage)) {
                    input.failure = kProtocolError; // a message continued that never began, or begun twice
                    m_done = true;
                    break;
                }
            }
            if (!headerComplete())
                continue;
            const int lengthCode = m_header[1] & 0x7f;
            quint64 length = quint64(lengthCode);
            int at = 2;
            if (lengthCode >= 126) {
                length = 0;
                for (int i = 0; i < (lengthCode == 126 ? 2 : 8); ++i)
                    length = (length << 8) | m_header[size_t(at++)];
            }
            for (int i = 0; i < 4; ++i)
                m_mask[size_t(i)] = m_header[size_t(at + i)];
            if (!isControl(m_opcode)) {
                // Fragment sizes add up: with maxMessage 1024, a 600-byte frame followed by a
                // 500-byte continuation reaches 1100 and fails.
                m_messageSize = (m_opcode == Continuation ? m_messageSize : 0) + length;
                // The frame length is also checked on its own, so a 64-bit length cannot wrap the
                // sum below the limit.
                if (length > quint64(m_maxMessage) || m_messageSize > quint64(m_maxMessage)) {
                    input.failure = kTooBig;
                    m_done = true;
                    break;
                }
                // Only the first frame of a message decides whether it is text and restarts the
                // UTF-8 state; continuations carry both on.
                if (m_opcode != Continuation) {
                    m_text = m_opcode == Text;
                    m_utf8 = Utf8();
                }
                m_inMessage = !m_fin;
            }
            m_remaining = length;
            m_maskOffset = 0;
            m_headerSize = 0;
            m_inPayload = true;
            m_control.clear();
        }
        // A frame of length 0 reaches endFrame() in this same pass with part 0, even when its
        // header used the last byte of data.
        const qsizetype part = qsizetype(std::min<quint64>(m_remaining, quint64(data.size() - taken)));
        // Control payloads are unmasked and kept. They are at most 125 bytes, because longer ones
        // fail at the header.
        if (isControl(m_opcode)) {
            for (qsizetype i = 0; i < part; ++i)
                m_control += char(static_cast<unsigned char>(data[taken + i]) ^ m_mask[(m_maskOffset++) % 4]);
        } else if (m_text) {
            for (qsizetype i = 0; i < part; ++i)
                if (!m_utf8.take(static_cast<unsigned char>(data[taken + i]) ^ m_mask[(m_maskOffset++) % 4])) {
                    input.failure = kInvalidData;
                    m_done = true;
                    // The byte that broke the text counts as taken.
                    return taken + i + 1;
                }
        }
        taken += part;
        m_remaining -= quint64(part);
        if (m_remaining == 0)
            endFrame(input);
    }
    return taken;
}

void WsFrameReader::endFrame(WsInput &input)
{
    m_inPayload = false;
    // A frame may end halfway through a character when more fragments follow; only the final frame
    // must leave no character open.
    if (!isControl(m_opcode) && m_fin && m_text && !m_utf8.complete()) {
        input.failure = kInvalidData; // the text ends half-way through a character
        m_done = true;
        return;
    }
    if (m_opcode == Ping) {
        input.ping = true;
        input.pingPayload = m_control;
    } else if (m_opcode == Pong) {
        input.pong = true;
        input.pongPayload = m_control;
    } else if (m_opcode == Close) {
        // An empty close payload gives code 0 and counts as a close with no code.
        const int code = m_control.size() >= 2 ? (static_cast<unsigned char>(m_control[0]) << 8) |
                                                      static_cast<unsigned char>(m_control[1])
                                                : 0;
        // A one-byte payload cannot hold a code.
        if (m_control.size() == 1 || (m_control.size() >= 2 && !isSendableCloseCode(code))) {
            input.failure = kProtocolError;
        } else if (!Utf8::isValid(QByteArrayView(m_control).sliced(std::min<qsizetype>(2, m_control.size())))) {
            input.failure = kInvalidData; // the reason is text
        } else {
            input.close = true;
            input.closePayload = m_control.left(2); // the code; the reason is not echoed
        }
        // Any closing frame, valid or not, ends reading.
        m_done = true;
    }
    // clear() drops the buffer, so held() counts nothing between frames.
    m_control.clear();
}

} // namespace bolaris
