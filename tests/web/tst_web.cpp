/*
 * Tests the web layer in four steps. LiveDraw turns successive DisplayBoard snapshots into the
 * JSON state phones see, and WebSite answers a method and URL with status, type and body.
 * WebExchange turns one connection's bytes into replies and WebSocket frames without a socket, and
 * WebServer with WebWorker runs on real loopback sockets under limits set through WebLimits.
 * boardOf builds boards and exchange speaks raw TCP; RawClient, clientFrame, kUpgrade and the
 * memory checks come from the included headers. Each server test makes its own CartelaTable and
 * WebServer, calls setLimits before start, and expects start to return an empty string.
 */
#include "cards/CardStore.h"
#include "cards/UnitCart.h"
#include "web/LiveDraw.h"
#include "web/QrCode.h"
#include "web/WebExchange.h"
#include "web/WebServer.h"
#include "web/WebSite.h"
#include "web/WebWorker.h"
#include "web/HostileClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QWebSocket>


using namespace bolaris;
using namespace bolaris::test;

namespace {

// Builds a board from a list of balls: each number marks drawn at its own index, count is the
// list's length, and inPlay gets the same three flags every time, so callers vary only the balls,
// the last ball and the take-back flag.
DisplayBoard boardOf(const QList<int> &drawn, int last, bool takenBack = false)
{
    DisplayBoard b;
    for (int n : drawn)
        b.drawn[size_t(n)] = true;
    b.count = int(drawn.size());
    b.last = last;
    b.lastTakenBack = takenBack;
    b.inPlay = {false, true, false};
    return b;
}

// Anything that is not a JSON object, including an empty reply, parses to an empty object.
QJsonObject parse(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

// Reads a JSON array of numbers into a list; a missing key or a value that is not an array gives
// an empty list.
QList<int> ints(const QJsonValue &array)
{
    QList<int> out;
    for (const QJsonValue &v : array.toArray())
        out << v.toInt();
    return out;
}

// Sends raw bytes and returns everything the server answers until it closes
// the connection or stays silent for a while.
QByteArray exchange(quint16 port, const QByteArray &request, bool *closed = nullptr, int waitMs = 3000)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A fixed text rather than empty, so a refused connection can be told apart from one that was
    // accepted and answered nothing.
    if (!socket.waitForConnected(3000))
        return "no connection";
    socket.write(request);
    socket.flush();
    QByteArray answer;
    // Reads until waitMs pass without data: a short wait suits keep-alive answers, and a long one
    // lets the server's own timeouts close the connection first.
    while (socket.waitForReadyRead(waitMs))
        answer += socket.readAll();
    // Catches bytes that arrived together with the close, after the last wait returned false.
    answer += socket.readAll();
    // Judged after reading stops: an unconnected socket means the server ended the connection, not
    // merely that it went quiet.
    if (closed)
        *closed = socket.state() == QAbstractSocket::UnconnectedState;
    return answer;
}

} // namespace

class TestWeb : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Port 0 lets each server take any free port; tests that set another port put 0 back
    // afterwards.
    void initTestCase() { qputenv("BOLARIS_WEB_PORT", "0"); }

    // --- the draw as the phones see it -------------------------------------

    void liveDrawKeepsOrderTakeBacksAndPrizes()
    {
        LiveDraw live;
        // An empty board in a drawing mode starts the first draw, numbered 1.
        live.update(boardOf({}, 0), DrawMode::Manual, {}, {});
        QCOMPARE(live.draw(), 1);
        live.update(boardOf({44}, 44), DrawMode::Manual, {}, {});
        live.update(boardOf({44, 7}, 7), DrawMode::Manual, {}, {});
        // The winner is ticket 67 of card 12 in series A, credited to ball 12, the last ball of
        // this update.
        live.update(boardOf({44, 7, 12}, 12), DrawMode::Manual, {{12, 'A', 67}}, {QStringLiteral("LINHA")});
        QCOMPARE(live.balls(), (QList<int>{44, 7, 12}));
        // A full ticket is announced again after later balls: still listed once, at its first ball.
        live.update(boardOf({44, 7, 12, 3}, 3), DrawMode::Manual, {{12, 'A', 67}}, {QStringLiteral("LINHA")});
        QCOMPARE(live.winners().size(), 1);
        QCOMPARE(live.winners().first().ball, 12);

        const QJsonObject state = parse(live.json());
        QCOMPARE(state.value("sorteio").toInt(), 1);
        QCOMPARE(ints(state.value("pedras")), (QList<int>{44, 7, 12, 3}));
        QCOMPARE(state.value("ultima").toInt(), 3);
        const QJsonObject winner = state.value("vencedores").toArray().first().toObject();
        QCOMPARE(winner, (QJsonObject{{"premio", "LINHA"}, {"cartela", 12}, {"serie", "A"}, {"cartao", 67},
                                      {"pedra", 12}}));
        // The prize passed in as "LINHA" is listed under premios as "Linha".
        QVERIFY(state.value("premios").toArray().contains(QJsonValue("Linha")));

        // Taking back ball 12 takes back the prize it won.
        live.update(boardOf({44, 7, 3}, 12, true), DrawMode::Manual, {}, {});
        // The board's flags carry no order, so LiveDraw keeps its own list and drops 12 from it
        // while 44, 7 and 3 keep their places.
        QCOMPARE(live.balls(), (QList<int>{44, 7, 3}));
        QVERIFY(live.winners().isEmpty());
        QVERIFY(parse(live.json()).value("ultimaRetirada").toBool());

        // The end of the draw keeps it, said to be over, with nothing in play;
        // the next draw empties it and has the next number.
        live.update(boardOf({44, 7, 3, 12}, 12), DrawMode::Manual, {{12, 'A', 67}}, {QStringLiteral("LINHA")});
        // After ball 12 is drawn again and wins the same line, an ended board in Idle mode closes
        // the draw without clearing it, so its balls and winner stay for the phones.
        DisplayBoard ended = boardOf({44, 7, 3, 12}, 12);
        ended.ended = true;
        live.update(ended, DrawMode::Idle, {}, {});
        QJsonObject over = parse(live.json());
        QCOMPARE(ints(over.value("pedras")), (QList<int>{44, 7, 3, 12}));
        QCOMPARE(over.value("ultima").toInt(), 12);
        QCOMPARE(over.value("vencedores").toArray().size(), 1);
        QVERIFY(over.value("encerrado").toBool() && !over.value("emAndamento").toBool());
        QVERIFY(over.value("premios").toArray().isEmpty());
        QCOMPARE(over.value("sorteio").toInt(), 1);
        // The next empty board in a drawing mode starts draw 2 and clears the balls and winners.
        live.update(boardOf({}, 0), DrawMode::Electronic, {}, {});
        QCOMPARE(live.draw(), 2);
        QVERIFY(live.balls().isEmpty() && live.winners().isEmpty());
        QVERIFY(!parse(live.json()).value("encerrado").toBool());
        // With nothing drawn, ultima is null rather than 0.
        QVERIFY(parse(live.json()).value("ultima").isNull());
    }

    // --- the site, without a network -------------------------------------

    void siteAnswers_data()
    {
        // Each row: the request method, the URL, the status expected and the content type expected
        // with it.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("page") << QByteArray("GET") << "/" << 200 << QByteArray("text/html; charset=utf-8");
        QTest::newRow("head") << QByteArray("HEAD") << "/sorteio.js" << 200 << QByteArray("text/javascript; charset=utf-8");
        QTest::newRow("font") << QByteArray("GET") << "/LiberationSans-Bold.ttf" << 200 << QByteArray("font/ttf");
        QTest::newRow("card page") << QByteArray("GET") << "/cartela?serie=A&numero=1" << 200
                                   << QByteArray("text/html; charset=utf-8");
        QTest::newRow("state") << QByteArray("GET") << "/estado" << 200 << QByteArray("application/json");
        QTest::newRow("post") << QByteArray("POST") << "/" << 405 << QByteArray("text/plain; charset=utf-8");
        QTest::newRow("delete") << QByteArray("DELETE") << "/estado" << 405 << QByteArray("text/plain; charset=utf-8");
        // Paths that do not name one of the site's own files all get 404. This covers climbing
        // out, a percent-encoded climb, the resource path of a page and a file name the program
        // keeps.
        QTest::newRow("traversal") << QByteArray("GET") << "/../../etc/passwd" << 404 << QByteArray("text/plain; charset=utf-8");
        QTest::newRow("encoded traversal") << QByteArray("GET") << "/%2e%2e/%2e%2e/etc/passwd" << 404
                                           << QByteArray("text/plain; charset=utf-8");
        QTest::newRow("resource path") << QByteArray("GET") << "/bolaris/web/index.html" << 404
                                       << QByteArray("text/plain; charset=utf-8");
        QTest::newRow("registry") << QByteArray("GET") << "/Validadas.cds" << 404 << QByteArray("text/plain; charset=utf-8");
        // A JSON endpoint keeps its JSON content type on a 404.
        QTest::newRow("no card") << QByteArray("GET") << "/cartela.json?serie=M&numero=1" << 404
                                 << QByteArray("application/json");
    }
    void siteAnswers()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, url);
        QFETCH(int, status);
        QFETCH(QByteArray, type);
        WebSite site;
        // WebSite answers without a network: reply takes the method and a parsed URL and returns
        // status, type and body.
        const WebReply reply = site.reply(method, QUrl(url));
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.contentType, type);
        // This holds for HEAD too, so the body is in the reply; over a socket a HEAD answer still
        // ends after its head, as the server test shows.
        if (status == 200)
            QVERIFY(!reply.body.isEmpty());
        if (status == 200 && type.startsWith("text/html")) // the pages speak Brazilian Portuguese
            QVERIFY(reply.body.contains("<html lang=\"pt-BR\">"));
    }

    // A card shows its six tickets as printed, and nothing about its sale.
    void cardShowsPrintedTickets()
    {
        CartelaTable cards;
        cards.storeSeriesA();
        // The site is built from a snapshot of the cards as they are here.
        const WebSite site(WebSite::snapshot(cards));
        // The series is matched without regard to case: "a" finds series A, and the answer names
        // it "A".
        const QJsonObject card = parse(site.reply("GET", QUrl("/cartela.json?serie=a&numero=12")).body);
        // Exactly these three keys, so nothing about the card's sale can be in the answer.
        QCOMPARE(card.keys(), (QStringList{"cartoes", "numero", "serie"}));
        QCOMPARE(card.value("serie").toString(), "A");
        const QJsonArray tickets = card.value("cartoes").toArray();
        QCOMPARE(tickets.size(), 6);
        QSet<int> all;
        for (int i = 0; i < 6; ++i) {
            const QJsonObject t = tickets[i].toObject();
            // Card 12 holds tickets 6 × 11 + 1 = 67 to 6 × 12 = 72, one per loop step.
            QCOMPARE(t.value("cartao").toInt(), 67 + i);
            QList<int> numbers;
            for (const QJsonValue &row : t.value("linhas").toArray()) {
                // Every row has nine cells; zeros are empty cells and are skipped, leaving the
                // ticket's numbers to compare with TicketNumbers.
                QCOMPARE(row.toArray().size(), 9);
                for (int n : ints(row))
                    if (n)
                        numbers << n;
            }
            const auto printed = TicketNumbers(cards.card('A', 12), i + 1);
            QCOMPARE(QSet<int>(numbers.begin(), numbers.end()), QSet<int>(printed.begin(), printed.end()));
            all.unite(QSet<int>(numbers.begin(), numbers.end()));
        }
        // The six tickets of a card together cover ninety distinct numbers.
        QCOMPARE(all.size(), 90);
        // Each query here gets 404: number 0 or 2001, text after the number, no series, a
        // two-letter series, and a NUL as series.
        for (const char *bad : {"serie=A&numero=0", "serie=A&numero=2001", "serie=A&numero=12x", "numero=1",
                                "serie=AB&numero=1", "serie=%00&numero=1"})
            QCOMPARE(site.reply("GET", QUrl(QStringLiteral("/cartela.json?") + bad)).status, 404);

        // A series is an ASCII letter: a dotless "ı" is not series I, though Unicode's upper case makes it one.
        cards.store(CardIndex('I', 1), std::string(cards.card('A', 1)));
        const WebSite withI(WebSite::snapshot(cards));
        QCOMPARE(withI.reply("GET", QUrl("/cartela.json?serie=i&numero=1")).status, 200);
        QCOMPARE(withI.reply("GET", QUrl("/cartela.json?serie=%C4%B1&numero=1")).status, 404);
    }

    void qrCodeHasFinderPatterns()
    {
        const QImage qr = qrCode(QStringLiteral("http://192.168.0.10:8090/"));
        QVERIFY(!qr.isNull());
        QCOMPARE(qr.width(), qr.height());
        // The top-left finder: a dark 7 x 7 ring inside the 4-module quiet zone.
        QCOMPARE(qGray(qr.pixel(3, 3)), 255);
        QCOMPARE(qGray(qr.pixel(4, 4)), 0);
        QCOMPARE(qGray(qr.pixel(10, 4)), 0);
        QCOMPARE(qGray(qr.pixel(5, 5)), 255);
        QCOMPARE(qGray(qr.pixel(7, 7)), 0);
    }

    // --- one connection's conversation, without a socket -------------------

    void exchangeAnswers_data()
    {
        // Each row: the bytes a client sends, the statuses answered in order, and whether the
        // exchange has ended after them.
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArrayList>("statuses");
        QTest::addColumn<bool>("ends");
        const QByteArray get = "GET /estado HTTP/1.1\r\nHost: x\r\n\r\n";
        // Three pipelined requests get three answers and the connection stays open.
        QTest::newRow("pipelined") << get + "HEAD / HTTP/1.1\r\nHost: x\r\n\r\n" + get
                                   << QByteArrayList{"200", "200", "200"} << false;
        // Empty lines before a request line are skipped without an answer.
        QTest::newRow("blank lines first") << "\r\n\n" + get << QByteArrayList{"200"} << false;
        // An HTTP/1.0 request ends the exchange after its answer, so the GET that follows is never
        // answered.
        QTest::newRow("HTTP/1.0 ends") << QByteArray("GET / HTTP/1.0\r\n\r\n") + get << QByteArrayList{"200"} << true;
        QTest::newRow("close asked") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n") + get
                                     << QByteArrayList{"200"} << true;
        // With a zero length the POST has no body, so after its 405 the next request is read and
        // answered.
        QTest::newRow("post") << QByteArray("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n") + get
                              << QByteArrayList{"405", "200"} << false;
        // A POST that announces a body gets 405 and ends; its body is not read, so nothing after
        // it is taken as a request.
        QTest::newRow("post with a body") << QByteArray("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\n") + get
                                          << QByteArrayList{"405"} << true;
        // A GET that announces a body, and one sent chunked, get 400 and end the exchange.
        QTest::newRow("get with a body") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\n") + get
                                         << QByteArrayList{"400"} << true;
        QTest::newRow("chunked") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
                                 << QByteArrayList{"400"} << true;
        QTest::newRow("no host") << QByteArray("GET /estado HTTP/1.1\r\n\r\n") + get << QByteArrayList{"400"} << true;
        QTest::newRow("two hosts") << QByteArray("GET /estado HTTP/1.1\r\nHost: x\r\nhost: y\r\n\r\n") + get
                                   << QByteArrayList{"400"} << true;
        // The absolute form is answered for its path; its host is not ours to judge.
        QTest::newRow("absolute target") << "GET http://x/estado HTTP/1.1\r\nHost: x\r\n\r\n" + get
                                         << QByteArrayList{"200", "200"} << false;
        // The path of an absolute target is judged like any other, and the scheme's upper case is
        // accepted: this one climbs out and gets 404, yet the connection stays open.
        QTest::newRow("absolute target elsewhere") << QByteArray("GET HTTP://x:8090/../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n")
                                                   << QByteArrayList{"404"} << false;
        // An absolute target with no path is answered as the root.
        QTest::newRow("absolute target, no path") << QByteArray("HEAD http://x HTTP/1.1\r\nHost: x\r\n\r\n")
                                                  << QByteArrayList{"200"} << false;
        QTest::newRow("absolute feed") << QByteArray(kUpgrade).replace("GET /ao-vivo", "GET http://x/ao-vivo")
                                       << QByteArrayList{"101"} << false;
        // An ftp target, and an http target without a host, get 400 and end.
        QTest::newRow("other scheme") << QByteArray("GET ftp://x/ HTTP/1.1\r\nHost: x\r\n\r\n") << QByteArrayList{"400"}
                                      << true;
        QTest::newRow("absolute target without host") << QByteArray("GET http:///estado HTTP/1.1\r\nHost: x\r\n\r\n")
                                                      << QByteArrayList{"400"} << true;
        // Each malformed head from here gets 400 and ends: repeated or signed lengths, a folded
        // field, a NUL byte, a blank inside the target, no version or HTTP/2.
        QTest::newRow("two lengths") << QByteArray("GET / HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: 2\r\n\r\n")
                                     << QByteArrayList{"400"} << true;
        QTest::newRow("signed length") << QByteArray("GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n")
                                       << QByteArrayList{"400"} << true;
        QTest::newRow("folded field") << QByteArray("GET / HTTP/1.1\r\nX: a\r\n b\r\n\r\n") << QByteArrayList{"400"}
                                      << true;
        static const char nul[] = "GET / HTTP/1.1\r\nX: a\0b\r\n\r\n";
        QTest::newRow("NUL in a field") << QByteArray(nul, sizeof nul - 1) << QByteArrayList{"400"} << true;
        QTest::newRow("blank in target") << QByteArray("GET / x HTTP/1.1\r\n\r\n") << QByteArrayList{"400"} << true;
        QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << QByteArrayList{"400"} << true;
        QTest::newRow("HTTP/2") << QByteArray("GET / HTTP/2.0\r\n\r\n") << QByteArrayList{"400"} << true;
        // A request line over the limit gets 414 and one long field 431; a 40000-byte line still
        // gets 414, not a complaint about the head's size.
        QTest::newRow("long line") << "GET /" + QByteArray(9000, 'a') + " HTTP/1.1\r\n\r\n" << QByteArrayList{"414"}
                                   << true;
        QTest::newRow("long field") << "GET / HTTP/1.1\r\nX: " + QByteArray(9000, 'a') + "\r\n\r\n"
                                    << QByteArrayList{"431"} << true;
        QTest::newRow("line longer than a head") << "GET /" + QByteArray(40'000, 'a') + " HTTP/1.1\r\n\r\n"
                                                 << QByteArrayList{"414"} << true;
        // An upgrade on any path but /ao-vivo gets 404, an older protocol version 426, and the
        // replaced key 400.
        QTest::newRow("feed elsewhere") << QByteArray(kUpgrade).replace("/ao-vivo", "/estado") << QByteArrayList{"404"}
                                        << true;
        QTest::newRow("old feed version") << QByteArray(kUpgrade).replace("Version: 13", "Version: 8")
                                          << QByteArrayList{"426"} << true;
        QTest::newRow("bad feed key") << QByteArray(kUpgrade).replace("dGhlIHNhbXBsZSBub25jZQ==", "c2hvcnQ=")
                                      << QByteArrayList{"400"} << true;
        // After the 101 the exchange is live, so the GET that follows is not answered as a
        // request.
        QTest::newRow("feed") << kUpgrade + get << QByteArrayList{"101"} << false;
    }
    // Whole or a byte at a time, the same answers.
    void exchangeAnswers()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArrayList, statuses);
        QFETCH(bool, ends);
        const WebSite site;
        const WebLimits limits;
        // Each case runs twice, first with all bytes in one call and then one byte per call, and
        // must give the same statuses.
        for (const qsizetype step : {sent.size(), qsizetype(1)}) {
            WebExchange exchange(site, limits);
            QByteArrayList seen;
            QByteArray accept;
            // Feeding stops once the exchange leaves the request phase, whether by ending or by
            // upgrading.
            for (qsizetype at = 0; at < sent.size() && exchange.phase() == WebExchange::Phase::Requests;) {
                WebExchange::Reply reply;
                // receive returns how many bytes it took and fills reply with the chunks to send.
                const qsizetype taken = exchange.receive(QByteArrayView(sent).sliced(at, std::min(step, sent.size() - at)), reply);
                // A call that took nothing would loop here forever, so every call must take at
                // least one byte.
                QVERIFY(taken > 0);
                at += taken;
                for (const QByteArray &chunk : std::as_const(reply.chunks))
                    if (chunk.startsWith("HTTP/1.1 ")) {
                        // The three characters after "HTTP/1.1 " are the status code.
                        seen << chunk.mid(9, 3);
                        if (chunk.contains("Sec-WebSocket-Accept"))
                            accept = chunk;
                    }
            }
            QCOMPARE(seen, statuses);
            QCOMPARE(exchange.phase() == WebExchange::Phase::Ended, ends);
            if (statuses == QByteArrayList{"101"}) // the example key of the WebSocket protocol
                QVERIFY(accept.contains("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"));
        }
    }

    void liveFrames_data()
    {
        // Each row: the frames a client sends after upgrading, everything the server answers, and
        // whether the exchange has ended.
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("ends");
        // Builds a frame as the server sends it: final bit set, the opcode, one length byte and no
        // mask, which fits only payloads under 126 bytes.
        const auto server = [](int opcode, const QByteArray &payload) {
            return QByteArray(1, char(0x80 | opcode)) + char(payload.size()) + payload;
        };
        // Close frames whose payload is the two-byte status code the server ends with.
        const QByteArray protocolError = server(8, QByteArray::fromHex("03ea")), tooBig = server(8, QByteArray::fromHex("03f1"));
        const QByteArray invalidData = server(8, QByteArray::fromHex("03ef"));
        QTest::newRow("ping") << clientFrame(9, "abc") << server(10, "abc") << false;
        // Two pings taken in one call get a single pong, carrying the later ping's payload.
        QTest::newRow("pings answered once") << clientFrame(9, "a") + clientFrame(9, "b") << server(10, "b") << false;
        // Text messages, whole or fragmented, are read and dropped without an answer.
        QTest::newRow("message dropped") << clientFrame(1, "oi") << QByteArray() << false;
        QTest::newRow("fragments dropped") << clientFrame(1, "o", false) + clientFrame(0, "i") << QByteArray() << false;
        // A close is answered with a close carrying the same code but not the reason.
        QTest::newRow("close") << clientFrame(8, "\x03\xe8tchau") << server(8, "\x03\xe8") << true;
        // An unmasked client frame, a reserved opcode, a ping without the final bit and a
        // continuation with no message to continue each end with the protocol-error close.
        QTest::newRow("unmasked") << clientFrame(9, "x", true, false) << protocolError << true;
        QTest::newRow("reserved opcode") << clientFrame(3, "") << protocolError << true;
        QTest::newRow("fragmented ping") << clientFrame(9, "x", false) << protocolError << true;
        QTest::newRow("lone continuation") << clientFrame(0, "x") << protocolError << true;
        // A 2000-byte message ends with the too-big close, as does a message of two 600-byte
        // fragments further down.
        QTest::newRow("message too long") << clientFrame(1, QByteArray(2000, 'm')) << tooBig << true;
        // Text is UTF-8 however it is cut into frames; a close carries a code an endpoint may send.
        QTest::newRow("text in pieces") << clientFrame(1, "p\xc3", false) + clientFrame(0, "\xa9 \xf0\x9f\x8e", false) +
                                               clientFrame(0, "\xb1")
                                        << QByteArray() << false;
        // Binary data is not checked as UTF-8.
        QTest::newRow("binary is not text") << clientFrame(2, "\xff\xfe") << QByteArray() << false;
        // Invalid UTF-8 in text ends with the invalid-data close, whether a bad sequence, a
        // surrogate, an overlong form or a code point past U+10FFFF.
        QTest::newRow("invalid text") << clientFrame(1, "ok\xc3\x28") << invalidData << true;
        QTest::newRow("surrogate") << clientFrame(1, "\xed\xa0\x80") << invalidData << true;
        QTest::newRow("overlong") << clientFrame(1, "\xc0\xaf") << invalidData << true;
        QTest::newRow("past U+10FFFF") << clientFrame(1, "\xf4\x90\x80\x80") << invalidData << true;
        QTest::newRow("invalid in a continuation") << clientFrame(1, "ok", false) + clientFrame(0, "\xff") << invalidData
                                                   << true;
        // A text message whose last fragment leaves a character unfinished is invalid too.
        QTest::newRow("text ends mid-character") << clientFrame(1, "\xc3", false) + clientFrame(0, "") << invalidData
                                                 << true;
        // An empty close is answered with an empty close.
        QTest::newRow("close without code") << clientFrame(8, "") << server(8, "") << true;
        QTest::newRow("close code for applications") << clientFrame(8, "\x0f\x9f") << server(8, "\x0f\x9f") << true;
        // Each of these codes, split into its high and low byte, lies outside those an endpoint
        // may send and ends with a protocol error.
        for (const int code : {0, 999, 1004, 1005, 1006, 1015, 1016, 2999, 5000})
            QTest::addRow("close code %d", code)
                << clientFrame(8, QByteArray(1, char(code >> 8)) + char(code & 0xff)) << protocolError << true;
        QTest::newRow("close reason not UTF-8") << clientFrame(8, "\x03\xe8\xc3") << invalidData << true;
        QTest::newRow("fragments too long") << clientFrame(2, QByteArray(600, 'm'), false) + clientFrame(0, QByteArray(600, 'm'))
                                            << tooBig << true;
    }
    void liveFrames()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, answer);
        QFETCH(bool, ends);
        const WebSite site;
        const WebLimits limits;
        for (const qsizetype step : {sent.size(), qsizetype(1)}) {
            // A fresh exchange per pass, upgraded first: receive must take the whole upgrade
            // request and mark the reply as upgraded.
            WebExchange exchange(site, limits);
            WebExchange::Reply upgrade;
            QCOMPARE(exchange.receive(kUpgrade, upgrade), kUpgrade.size());
            QVERIFY(upgrade.upgraded);
            QByteArray said;
            // Feeding stops once the exchange is no longer live.
            for (qsizetype at = 0; at < sent.size() && exchange.phase() == WebExchange::Phase::Live;) {
                WebExchange::Reply reply;
                at += exchange.receive(QByteArrayView(sent).sliced(at, std::min(step, sent.size() - at)), reply);
                said += reply.chunks.join();
            }
            // Sent a byte at a time, each ping is complete in its own call and gets its own pong,
            // so the single pong is expected only when everything is sent at once.
            if (step == 1 && sent.startsWith(clientFrame(9, "a")))
                continue; // a ping at a time is answered at a time
            QCOMPARE(said, answer);
            QCOMPARE(exchange.phase() == WebExchange::Phase::Ended, ends);
        }
    }

    // --- the server on a real socket -------------------------------------

    void serverAnswersAndFeedsLive()
    {
        CartelaTable cards;
        WebServer server(cards);
        // start returns an error message, empty when listening succeeded.
        QCOMPARE(server.start(), QString());
        QVERIFY(server.port() != 0);
        QVERIFY(server.address().endsWith(QStringLiteral(":%1/").arg(server.port())));

        // A 300 ms wait is enough: the server keeps the connection open, so reading ends on
        // silence.
        QByteArray answer = exchange(server.port(), "GET /estado HTTP/1.1\r\nHost: x\r\n\r\n", nullptr, 300);
        QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
        // Before any publish the state has draw number 0.
        QVERIFY(answer.contains("\"sorteio\":0"));
        answer = exchange(server.port(), "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nab", nullptr, 300);
        QVERIFY2(answer.startsWith("HTTP/1.1 405"), answer.constData());
        QVERIFY(answer.contains("Allow: GET, HEAD"));
        answer = exchange(server.port(), "GET /../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", nullptr, 300);
        QVERIFY2(answer.startsWith("HTTP/1.1 404"), answer.constData());
        answer = exchange(server.port(), "HEAD / HTTP/1.1\r\nHost: x\r\n\r\n", nullptr, 300);
        // A HEAD answer ends with the head's blank line: no body is sent.
        QVERIFY2(answer.startsWith("HTTP/1.1 200") && answer.endsWith("\r\n\r\n"), answer.constData());

        QWebSocket ws;
        QSignalSpy messages(&ws, &QWebSocket::textMessageReceived);
        ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ao-vivo").arg(server.port())));
        // A feed gets the current state as soon as it opens.
        QTRY_COMPARE(messages.size(), 1); // the state at once
        server.publish(boardOf({}, 0), DrawMode::Electronic, {}, {});
        server.publish(boardOf({45}, 45), DrawMode::Electronic, {}, {});
        // The two publishes add two messages to the first, and the last one holds ball 45.
        QTRY_COMPARE(messages.size(), 3);
        const QJsonObject state = parse(messages.last().first().toString().toUtf8());
        QCOMPARE(ints(state.value("pedras")), QList<int>{45});
        QCOMPARE(server.liveClientCount(), 1);

        // A feed elsewhere than its own path is refused.
        QWebSocket stray;
        QSignalSpy strayGone(&stray, &QWebSocket::disconnected);
        // /estado is not the feed's path, so the upgrade is refused and the socket disconnects.
        stray.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/estado").arg(server.port())));
        QTRY_VERIFY(strayGone.size() >= 1);

        // Stopping closes every connection.
        QSignalSpy gone(&ws, &QWebSocket::disconnected);
        // The port is kept before stop, to show that nothing answers on it afterwards.
        const quint16 port = server.port();
        server.stop();
        QTRY_COMPARE(gone.size(), 1);
        QCOMPARE(exchange(port, "GET / HTTP/1.1\r\n\r\n"), QByteArray("no connection"));
    }

    // Many phones at once: each hears every change, and phones that leave,
    // by a reset or a close, are forgotten while the others go on hearing.
    void manyPhonesComeAndGo()
    {
        CartelaTable cards;
        WebServer server(cards);
        WebLimits limits;
        // All phones connect from the same loopback address, so the per-address share is raised to
        // the whole cap.
        limits.maxPerAddress = limits.maxConnections;
        server.setLimits(limits);
        QCOMPARE(server.start(), QString());
        constexpr int kPhones = 300;
        std::vector<std::unique_ptr<RawClient>> phones;
        std::vector<QByteArray> heard(kPhones);
        for (int i = 0; i < kPhones; ++i) {
            // Each phone sends the upgrade in one piece; liveClientCount counts those the server
            // has upgraded.
            phones.push_back(std::make_unique<RawClient>(server.port()));
            QCOMPARE(phones.back()->send(kUpgrade), kUpgrade.size());
        }
        QTRY_COMPARE(server.liveClientCount(), kPhones);
        // Reads what each phone from index from on has received, adding to what it heard before. A
        // failed read, or text still missing, fails the check, and QTRY retries.
        const auto allHeard = [&](const QByteArray &text, int from) {
            for (int i = from; i < kPhones; ++i)
                if (!phones[size_t(i)]->read(heard[size_t(i)]) || !heard[size_t(i)].contains(text))
                    return false;
            return true;
        };
        // Publishes [1], [1,2] and [1,2,3] in turn; every phone must end up with the last.
        for (int n = 1; n <= 3; ++n)
            server.publish(boardOf(QList<int>{1, 2, 3}.first(n), n), DrawMode::Electronic, {}, {});
        QTRY_VERIFY(allHeard("\"pedras\":[1,2,3]", 0));

        // The first 100 phones reset their connections; the other 200 must still hear the next
        // change.
        for (int i = 0; i < kPhones / 3; ++i)
            phones[size_t(i)]->reset();
        server.publish(boardOf({1, 2, 3, 4}, 4), DrawMode::Electronic, {}, {});
        QTRY_VERIFY(allHeard("\"pedras\":[1,2,3,4]", kPhones / 3));
        // 300 - 100 = 200 live clients remain once the server has noticed the resets.
        QTRY_COMPARE(server.liveClientCount(), kPhones - kPhones / 3);
        phones.clear();
        QTRY_COMPARE(server.connectionCount(), 0);

        // Every interface: IPv6 too, where the machine has it.
        if (QTcpServer probe; probe.listen(QHostAddress::LocalHostIPv6)) {
            // Runs only where an IPv6 loopback can be bound; the server's port must answer there
            // too.
            QTcpSocket v6;
            v6.connectToHost(QHostAddress::LocalHostIPv6, server.port());
            QVERIFY(v6.waitForConnected(3000));
            v6.write("GET /estado HTTP/1.1\r\nHost: x\r\n\r\n");
            // The comma operator waits up to 100 ms for data on each try, then checks the first
            // twelve bytes.
            QTRY_VERIFY((v6.waitForReadyRead(100), v6.peek(12) == "HTTP/1.1 200"));
        }
    }

    void hostileClientsAreClosed_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("long request line") << "GET /" + QByteArray(9000, 'a') + " HTTP/1.1\r\n\r\n";
        QTest::newRow("long header") << "GET / HTTP/1.1\r\nX: " + QByteArray(9000, 'b') + "\r\n\r\n";
        // 500 filler fields of about 76 bytes each make a head of about 38 KB while every single
        // line stays short.
        QByteArray many = "GET / HTTP/1.1\r\n";
        for (int i = 0; i < 500; ++i)
            many += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(60, 'c') + "\r\n";
        QTest::newRow("head too large") << many + "\r\n";
        // A head that stops before its blank line, and a client that sends nothing, are left to
        // the timeouts.
        QTest::newRow("head never ends") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n");
        QTest::newRow("silent") << QByteArray();
        // Bytes that form no HTTP request at all.
        static const char garbage[] = "\x00\xff\r\n\r\n\x16\x03\x01 nonsense";
        QTest::newRow("garbage") << QByteArray(garbage, sizeof garbage - 1);
    }
    void hostileClientsAreClosed()
    {
        QFETCH(QByteArray, request);
        CartelaTable cards;
        WebServer server(cards);
        WebLimits limits;
        // Short timeouts let the server close the waiting connections well within exchange's
        // 3-second wait.
        limits.headTimeoutMs = 300;
        limits.idleTimeoutMs = 600;
        server.setLimits(limits);
        QCOMPARE(server.start(), QString());
        bool closed = false;
        const QByteArray answer = exchange(server.port(), request, &closed, 3000);
        // The server must have closed the connection, without a success answer.
        QVERIFY2(closed, answer.left(200).constData());
        QVERIFY(!answer.startsWith("HTTP/1.1 200"));
        // The server goes on serving others.
        QVERIFY(exchange(server.port(), "GET /estado HTTP/1.1\r\nHost: x\r\n\r\n", nullptr, 300).startsWith(
            "HTTP/1.1 200"));
    }

    void connectionsBeyondTheCapAreRefused()
    {
        CartelaTable cards;
        WebServer server(cards);
        WebLimits limits;
        // Three connections fill the cap.
        limits.maxConnections = 3;
        server.setLimits(limits);
        QCOMPARE(server.start(), QString());
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(std::make_unique<QTcpSocket>());
            held.back()->connectToHost(QHostAddress::LocalHost, server.port());
            QVERIFY(held.back()->waitForConnected(3000));
        }
        // Waits until the server has taken all three before trying a fourth.
        QTRY_COMPARE(server.connectionCount(), 3);
        bool closed = false;
        // The fourth connection is closed without any answer.
        QVERIFY(exchange(server.port(), "GET /estado HTTP/1.1\r\nHost: x\r\n\r\n", &closed, 1000).isEmpty());
        QVERIFY(closed);
        held.clear();
        QTRY_COMPARE(server.connectionCount(), 0);
        // Once the held connections close, a new one is served again.
        QVERIFY(exchange(server.port(), "GET /estado HTTP/1.1\r\nHost: x\r\n\r\n", nullptr, 300).startsWith(
            "HTTP/1.1 200"));
    }

    // A client that stops reading is dropped; the others go on hearing every change.
    void stalledClientIsDropped()
    {
        CartelaTable cards;
        WebServer server(cards);
        WebLimits limits;
        limits.maxQueuedBytes = 64 * 1024;
        server.setLimits(limits);
        QCOMPARE(server.start(), QString());

        QTcpSocket stalled;
        stalled.setReadBufferSize(1); // takes nothing more from the system once a byte waits
        stalled.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(stalled.waitForConnected(3000));
        // The stalled client asks for the feed and then reads nothing more.
        stalled.write("GET /ao-vivo HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QWebSocket reader;
        QSignalSpy heard(&reader, &QWebSocket::textMessageReceived);
        reader.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ao-vivo").arg(server.port())));
        QTRY_COMPARE(server.liveClientCount(), 2);

        // Large states: every ball drawn and many winners.
        QList<int> all;
        for (int n = 1; n <= 90; ++n)
            all << n;
        QList<TicketRef> winners;
        QStringList prizes;
        // Sixty winners (ticket 6 × i of card i in series B) with one prize name each make every
        // state large.
        for (int i = 1; i <= 60; ++i) {
            winners << TicketRef{i, 'B', 6 * i};
            prizes << QStringLiteral("CARTAO");
        }
        server.publish(boardOf({}, 0), DrawMode::Electronic, {}, {});
        // Publishes until the stalled client is dropped or 4000 rounds pass; the last ball changes
        // every round, so no two states in a row are the same.
        for (int round = 0; round < 4000 && server.liveClientCount() == 2; ++round) {
            server.publish(boardOf(all, 1 + round % 90), DrawMode::Electronic, winners, prizes);
            // Every 50 rounds the event loop runs, so the reader's socket takes its frames and
            // keeps up.
            if (round % 50 == 0)
                QCoreApplication::processEvents();
        }
        // Only the reader is left once the stalled client's queue has passed the 64 KiB limit.
        QTRY_COMPARE(server.liveClientCount(), 1);
        const int before = int(heard.size());
        server.publish(boardOf({5}, 5), DrawMode::Electronic, {}, {});
        // The reader still hears the next change.
        QTRY_VERIFY(heard.size() > before);
    }

    // --- hostile clients: whatever they send, the server keeps little ------

    // Requests for the largest file, pipelined by a client that does not read:
    // each is answered once the one before has gone, all of them in order.
    void pipelinedRequestsWaitForTheReader()
    {
        CartelaTable cards;
        WebServer server(cards);
        QCOMPARE(server.start(), QString());
        // The font is requested as the site's largest file.
        const QByteArray request = "GET /LiberationSans-Bold.ttf HTTP/1.1\r\nHost: x\r\n\r\n";
        const QByteArray one = exchange(server.port(), request, nullptr, 300);
        // A single answer is over 400000 bytes; each of the 300 later answers must have this same
        // size.
        QVERIFY(one.startsWith("HTTP/1.1 200") && one.size() > 400'000);
        // Memory in use before the flood, to compare with afterwards.
        const qint64 before = residentBytes();

        constexpr int kRequests = 300;
        RawClient client(server.port(), 4096);
        QVERIFY(client.connected());
        const QByteArray all = request.repeated(kRequests);
        QByteArray answers;
        // Sends until all 300 requests are out; a send of 0 means the socket is full, so it waits
        // and tries again from where it stopped.
        for (qsizetype sent = 0; sent < all.size();) {
            const qint64 n = client.send(QByteArrayView(all).sliced(sent));
            QVERIFY(n >= 0);
            sent += n;
            if (n == 0)
                QTest::qWait(10);
        }
        QTest::qWait(300);
        // However many requests wait, the server has queued no more for this connection than the
        // queue limit.
        QVERIFY(server.held().largest <= WebLimits().maxQueuedBytes);
        if (kResidentSizeMeaningful)
            QVERIFY(residentBytes() - before < kMemoryAboveIdle);

        QVERIFY(client.read(answers));
        // With a large receive buffer the client now takes the answers as fast as the server sends
        // them.
        client.setReceiveBuffer(4 << 20); // read it all now, and quickly
        QDeadlineTimer deadline(60000);
        // Reads until all 300 answers have arrived or a minute has passed.
        while (answers.size() < one.size() * kRequests && !deadline.hasExpired()) {
            QVERIFY(client.read(answers));
            QThread::usleep(200);
        }
        // The total length must be exactly 300 answers, ending with the end of the font's answer.
        QCOMPARE(answers.size(), one.size() * kRequests);
        QVERIFY(answers.endsWith(one.right(1000)));
    }

    // A body is refused without being read, whatever the client sends after
    // its head: the answer goes, the rest is dropped, the connection ends.
    void bodiesAreRefused_data()
    {
        // Each row: a head that announces a body, the bytes the client keeps sending after it, and
        // the status expected.
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("filler");
        QTest::addColumn<QByteArray>("status");
        // A length of 100 GB followed by filler ending in blank lines, which must not be read as a
        // new request.
        QTest::newRow("huge length, blank lines") << QByteArray("POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000000\r\n\r\n")
                                                  << QByteArray(4092, 'x') + "\r\n\r\n" << QByteArray("405");
        QTest::newRow("chunked") << QByteArray("POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n")
                                 << "1000\r\n" + QByteArray(4096, 'y') + "\r\n" << QByteArray("405");
        QTest::newRow("get with a body") << QByteArray("GET /estado HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000000\r\n\r\n")
                                         << QByteArray(4096, '\n') << QByteArray("400");
        QTest::newRow("chunked get") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n")
                                     << "1000\r\n" + QByteArray(4096, 'z') + "\r\n" << QByteArray("400");
    }
    void bodiesAreRefused()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, filler);
        QFETCH(QByteArray, status);
        CartelaTable cards;
        WebServer server(cards);
        QCOMPARE(server.start(), QString());
        const qint64 before = residentBytes();
        RawClient client(server.port());
        QVERIFY(client.connected());
        QCOMPARE(client.send(head), head.size());
        // The answer comes at once, without the body; what the client sends
        // then is dropped until the connection ends (a reset may then take
        // anything still unread, so the answer is read first).
        QByteArray answer;
        // The answer is read before the flood, because a reset could discard it while it was still
        // unread.
        QTRY_VERIFY((client.read(answer), answer.contains("\r\n\r\n")));
        qint64 sent = 0;
        QDeadlineTimer deadline(10000);
        const QByteArray block = filler.repeated(16);
        // Floods the connection until a send fails or a read reports it closed, for at most ten
        // seconds.
        while (!deadline.hasExpired()) {
            const qint64 n = client.send(block);
            if (n < 0 || !client.read(answer))
                break;
            sent += n;
            if (n == 0)
                QTest::qWait(10);
            // While the client floods, the server never holds 256 KiB for this connection.
            QVERIFY(server.held().largest < 256 * 1024);
        }
        // The loop ending before the deadline shows the server closed the connection.
        QVERIFY2(!deadline.hasExpired(), "the connection was never ended");
        QVERIFY2(answer.startsWith("HTTP/1.1 " + status), answer.left(100).constData());
        // The answer tells the client the connection ends.
        QVERIFY(answer.contains("Connection: close\r\n"));
        if (kResidentSizeMeaningful)
            QVERIFY(residentBytes() - before < kMemoryAboveIdle);
        QTRY_COMPARE(server.connectionCount(), 0);
    }

    // Pings from a live client that never reads its pongs: the server keeps
    // one pong at most, and the other phones hear every ball.
    void unreadPongsAreBounded()
    {
        CartelaTable cards;
        WebServer server(cards);
        QCOMPARE(server.start(), QString());
        const qint64 before = residentBytes();
        // This client reads nothing and sends pings as fast as the sockets take them.
        RawClient attacker(server.port(), 4096);
        QVERIFY(attacker.connected());
        QCOMPARE(attacker.send(kUpgrade), kUpgrade.size());
        QTRY_COMPARE(server.liveClientCount(), 1);
        // 256 pings, each with a 125-byte payload, the longest a control frame may carry.
        const QByteArray pings = clientFrame(9, QByteArray(125, 'p')).repeated(256);
        qint64 sent = 0;
        // Each read of pings is answered by one pong, which the system holds
        // until it too is full: then the server stops reading them.
        for (int idle = 0; idle < 50 && sent < (64 << 20);) {
            const qint64 n = attacker.send(QByteArrayView(pings).sliced(sent % pings.size()));
            QVERIFY(n >= 0);
            sent += n;
            idle = n == 0 ? idle + 1 : 0;
            if (n == 0)
                QTest::qWait(10);
        }
        // The unread pongs leave the server holding under 64 KiB for any connection.
        QVERIFY(server.held().largest < 64 * 1024);
        if (kResidentSizeMeaningful)
            QVERIFY(residentBytes() - before < kMemoryAboveIdle);

        // A new phone still gets the state and then the next change.
        QWebSocket phone;
        QSignalSpy heard(&phone, &QWebSocket::textMessageReceived);
        phone.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ao-vivo").arg(server.port())));
        QTRY_COMPARE(heard.size(), 1);
        server.publish(boardOf({9}, 9), DrawMode::Electronic, {}, {});
        QTRY_COMPARE(heard.size(), 2);
    }

    // One address holds at most its share of the connections; others still get in.
    void oneAddressHoldsItsShare()
    {
        CartelaTable cards;
        WebServer server(cards);
        QCOMPARE(server.start(), QString());
        // The default share per address.
        const int share = WebLimits().maxPerAddress;
        std::vector<std::unique_ptr<RawClient>> held;
        for (int i = 0; i < share; ++i) {
            held.push_back(std::make_unique<RawClient>(server.port(), 0, "127.0.0.3"));
            QVERIFY(held.back()->connected());
        }
        QTRY_COMPARE(server.connectionCount(), share);
        RawClient oneMore(server.port(), 0, "127.0.0.3");
        QByteArray nothing;
        // One more from the same address is closed within three seconds without a byte.
        QVERIFY(oneMore.endsWithin(3000, nothing));
        QVERIFY(nothing.isEmpty());
        // A client from another address is still answered.
        RawClient other(server.port(), 0, "127.0.0.4");
        const QByteArray get = "GET /estado HTTP/1.1\r\nHost: x\r\n\r\n";
        QCOMPARE(other.send(get), get.size());
        QByteArray answer;
        QTRY_VERIFY((other.read(answer), answer.startsWith("HTTP/1.1 200")));
    }

    // A connection that has sent nothing is idle (a browser opens one ahead
    // of its request): it has the idle time, not the time of a head.
    void silentConnectionHasTheIdleTime()
    {
        CartelaTable cards;
        WebServer server(cards);
        WebLimits limits;
        // The head timeout is far shorter than the idle time, so a close after about 200 ms would
        // show the wrong timeout was applied.
        limits.headTimeoutMs = 200;
        limits.idleTimeoutMs = 1500;
        server.setLimits(limits);
        QCOMPARE(server.start(), QString());
        QElapsedTimer connected;
        connected.start();
        RawClient silent(server.port());
        QVERIFY(silent.connected());
        QByteArray nothing;
        // The silent connection must end within ten seconds, and no sooner than the idle time.
        QVERIFY(silent.endsWithin(10000, nothing));
        QVERIFY2(connected.elapsed() >= limits.idleTimeoutMs, qPrintable(QString::number(connected.elapsed())));
        QVERIFY(nothing.isEmpty());
    }

    // A live client is pinged when silent and closed when the pong with the
    // ping's own bytes does not come: one that reads nothing (or answers
    // pings it never read) holds its place for nobody, while a phone that
    // reads stays for as long as it likes.
    void liveClientsThatDoNotReadAreClosed_data()
    {
        // What the client that does not read sends: nothing, or a pong with eight zero bytes made
        // up without reading any ping.
        QTest::addColumn<QByteArray>("sends");
        QTest::newRow("reads nothing") << QByteArray();
        QTest::newRow("guesses pongs") << clientFrame(10, QByteArray(8, '\0'));
    }
    void liveClientsThatDoNotReadAreClosed()
    {
        QFETCH(QByteArray, sends);
        CartelaTable cards;
        WebServer server(cards);
        WebLimits limits;
        // A ping every 300 ms, and two seconds for each pong to come.
        limits.pingIntervalMs = 300;
        limits.pongTimeoutMs = 2000;
        server.setLimits(limits);
        QCOMPARE(server.start(), QString());
        // This client connects from its own address, apart from the phone.
        RawClient deaf(server.port(), 1, "127.0.0.5");
        RawClient phone(server.port());
        for (RawClient *c : {&deaf, &phone})
            QCOMPARE(c->send(kUpgrade), kUpgrade.size());
        QTRY_COMPARE(server.liveClientCount(), 2);
        QByteArray heard;
        int pongs = 0;
        // The phone answers each ping with its bytes, as a browser does.
        bool upgraded = false;
        // Reads what the phone has received, skips the upgrade answer's head, then walks whole
        // frames and answers each ping with a pong carrying the same payload. Returns false once
        // the read fails; an incomplete frame waits for the next call.
        const auto phoneAnswers = [&] {
            if (!phone.read(heard))
                return false;
            if (!upgraded) { // the answer's head first, then frames
                const qsizetype end = heard.indexOf("\r\n\r\n");
                if (end < 0)
                    return true;
                heard.remove(0, end + 4);
                upgraded = true;
            }
            for (;;) {
                if (heard.size() < 2)
                    return true;
                // Server frames carry no mask, so the header is two bytes, or four when the 7-bit
                // length is 126 and a 16-bit length follows; bytes 0x89 0x08, for example, are a
                // ping with an 8-byte payload after a 2-byte header.
                qsizetype length = uchar(heard[1]) & 0x7f, head = 2;
                if (length == 126) {
                    if (heard.size() < 4)
                        return true;
                    length = uchar(heard[2]) << 8 | uchar(heard[3]);
                    head = 4;
                }
                if (heard.size() < head + length)
                    return true;
                // The low four bits of the first byte are the opcode; 9 is a ping.
                if ((uchar(heard[0]) & 0x0f) == 9) {
                    phone.send(clientFrame(10, heard.mid(head, length)));
                    ++pongs;
                }
                heard.remove(0, head + length);
            }
        };
        // Each try lets the phone answer its pings and the other client send its bytes, then
        // checks whether the server has dropped one of the two live clients.
        QTRY_VERIFY_WITH_TIMEOUT((phoneAnswers() && (sends.isEmpty() || deaf.send(sends) >= 0),
                                  server.liveClientCount() == 1),
                                 15000);
        // At least two pongs show the phone stayed live through several pings.
        QVERIFY2(pongs >= 2, qPrintable(QString::number(pongs)));
        QVERIFY(phoneAnswers());
        QByteArray unread;
        // The read fails because the server closed that client.
        QVERIFY(!deaf.read(unread));
    }

    // Addresses that hold many connections cannot take the last ones: a new
    // phone still gets in, and those addresses get no more.
    void roomForNewAddresses()
    {
        CartelaTable cards;
        WebServer server(cards);
        WebLimits limits;
        // 40 connections in all, 8 of them kept for new addresses, and 2 per address once only
        // that room is left.
        limits.maxConnections = 40;
        limits.newAddressRoom = 8;
        limits.fewPerAddress = 2;
        server.setLimits(limits);
        QCOMPARE(server.start(), QString());
        std::vector<std::unique_ptr<RawClient>> held;
        // Three addresses each try to open their full share, one connection at a time.
        for (int address = 1; address <= 3; ++address) {
            const QByteArray from = "127.0.1." + QByteArray::number(address);
            for (int i = 0; i < limits.maxPerAddress; ++i) {
                const int before = server.connectionCount();
                held.push_back(std::make_unique<RawClient>(server.port(), 0, from.constData()));
                QByteArray nothing;
                // Each new client is either counted by the server or closed by it before the next
                // one connects.
                QTRY_VERIFY(server.connectionCount() > before || !held.back()->read(nothing));
            }
        }
        // With these limits the three addresses end at 40 - 8 + 2 = 34 connections.
        QCOMPARE(server.connectionCount(), limits.maxConnections - limits.newAddressRoom + limits.fewPerAddress);
        const QByteArray get = "GET /estado HTTP/1.1\r\nHost: x\r\n\r\n";
        // Two addresses not seen before are still answered.
        for (const char *from : {"127.0.2.1", "127.0.2.2"}) {
            RawClient phone(server.port(), 0, from);
            QCOMPARE(phone.send(get), get.size());
            QByteArray answer;
            QTRY_VERIFY((phone.read(answer), answer.startsWith("HTTP/1.1 200")));
        }
    }

    // The limits per address count an IPv6 client by its /64 network, which
    // a device may take any number of addresses from.
    void addressKeys_data()
    {
        // Each row: two addresses and whether they must give the same key.
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("same");
        // Two addresses in one /64 share a key; the next /64 has its own.
        QTest::newRow("one /64") << "2001:db8:1:2::1" << "2001:db8:1:2:ffff:ffff:ffff:fffe" << true;
        QTest::newRow("next /64") << "2001:db8:1:2::1" << "2001:db8:1:3::1" << false;
        // An IPv4 address mapped into IPv6 gives the same key as the plain IPv4 address.
        QTest::newRow("IPv4 as IPv6") << "::ffff:192.168.0.10" << "192.168.0.10" << true;
        QTest::newRow("two IPv4") << "192.168.0.10" << "192.168.0.11" << false;
    }
    void addressKeys()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, same);
        // Builds a socket address from text, IPv6 when it contains a colon, and returns the key
        // WebWorker gives it.
        const auto key = [](const QString &text) {
            sockaddr_storage peer{};
            if (text.contains(QLatin1Char(':'))) {
                auto *v6 = reinterpret_cast<sockaddr_in6 *>(&peer);
                v6->sin6_family = AF_INET6;
                ::inet_pton(AF_INET6, text.toLatin1().constData(), &v6->sin6_addr);
            } else {
                auto *v4 = reinterpret_cast<sockaddr_in *>(&peer);
                v4->sin_family = AF_INET;
                ::inet_pton(AF_INET, text.toLatin1().constData(), &v4->sin_addr);
            }
            return WebWorker::addressKey(reinterpret_cast<const sockaddr *>(&peer));
        };
        // The first address of every row must give a key at all.
        QVERIFY(!key(first).isEmpty());
        QCOMPARE(key(first) == key(second), same);
    }

    // Blank lines are no requests: they do not keep a connection open.
    void blankLinesKeepNothingOpen()
    {
        CartelaTable cards;
        WebServer server(cards);
        WebLimits limits;
        // Short head and idle times, which blank lines must not renew.
        limits.headTimeoutMs = 300;
        limits.idleTimeoutMs = 600;
        server.setLimits(limits);
        QCOMPARE(server.start(), QString());
        RawClient client(server.port());
        QVERIFY(client.connected());
        QByteArray answer;
        QDeadlineTimer deadline(5000);
        // Sends a blank line every 100 ms while the connection lasts; the server must close it
        // before five seconds pass.
        while (!deadline.hasExpired() && client.send("\r\n") >= 0 && client.read(answer))
            QTest::qWait(100);
        QVERIFY2(!deadline.hasExpired(), "blank lines kept the connection open");
    }

    void busyPortIsNamed()
    {
        CartelaTable cards;
        WebServer first(cards);
        QCOMPARE(first.start(), QString());
        // The second server is pointed at the port the first already holds.
        qputenv("BOLARIS_WEB_PORT", QByteArray::number(first.port()));
        WebServer second(cards);
        // start reports the busy port in its message and leaves the second server not running.
        const QString message = second.start();
        // Put back so later tests take a free port again.
        qputenv("BOLARIS_WEB_PORT", "0");
        QVERIFY(message.contains(QString::number(first.port())));
        QVERIFY(!second.running());
    }
};

QTEST_MAIN(TestWeb)
#include "tst_web.moc"
