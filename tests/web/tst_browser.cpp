/*
 * Drives the real program and headless Chromium together on a desktop that Desktop starts, to
 * check the draw as a browser page shows it. initTestCase finds chromium and starts the desktop.
 * browserSeesTheDraw then starts the program with BOLARIS_WEB_PORT set to the port freePort found.
 * It ticks boxes and draws balls by clicking at coordinates built from the constants, and polls
 * /estado through get until the served state matches. Chromium runs with --dump-dom to read the
 * page's balls and headings, and with --screenshot for the layout images. click depends on m_main
 * and m_menu, which are set only once the main window has been found and measured.
 */
#include "Desktop.h"
#include "TestSupport.h"
#include "validation/ValidationRegistry.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace bolaris::test;

// The real program on a real X server serves the draw, and a real browser
// (headless Chromium) shows it: the balls drawn on the board are lit on the
// page. Screenshots of the phone and TV layouts are kept in the artifacts.
namespace {

// Anchored at both ends, so only a window whose whole title matches is taken as the main window.
const QString kMainTitle = QStringLiteral("^Bolaris 90/15 $");
constexpr int kDrawLeft = 8, kDrawTop = 5; // the Draw panel in the main window's client area
// Left edges of the ten ball columns and, below, tops of the nine rows; ball n sits in column (n -
// 1) % 10 and row (n - 1) / 10.
constexpr int kColumnLefts[10] = {6, 73, 139, 205, 271, 337, 403, 469, 535, 601};
constexpr int kRowTops[9] = {6, 49, 92, 135, 178, 221, 264, 307, 351};

// Listens on port 0 so the system picks any free port, and returns it as the probe closes on
// return; gives 0 when listening fails, which the caller's QVERIFY catches.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::Any, 0) ? probe.serverPort() : 0;
}

// Sends one keep-alive request and collects the answer until 300 ms pass with nothing new, since
// the server does not close; an empty result, also when no connection is made within a second, is
// read by the test as nothing being served.
QByteArray get(quint16 port, const QByteArray &path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(1000))
        return {};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray answer;
    while (socket.waitForReadyRead(300))
        answer += socket.readAll();
    return answer;
}

} // namespace


class TestBrowser : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Desktop> m_desktop;
    QTemporaryDir m_runtime;
    QString m_chromium;
    // X window id of the program's main window, 0 until browserSeesTheDraw finds it.
    qulonglong m_main = 0;
    // Height the menu bar adds above the panels in the client area, derived once the window has
    // its final width.
    int m_menu = 0;

    // Takes coordinates relative to the Draw panel and shifts them by the panel's position and the
    // menu height, so the same numbers work whatever height the menu takes.
    void click(int x, int y) { m_desktop->click(m_main, kDrawLeft + x, m_menu + kDrawTop + y); }

    // Chromium with a fresh profile and nothing of its own on the network.
    QByteArray chromium(const QStringList &args, const QString &url)
    {
        // Removed when this function returns, so each browser run starts with an empty profile.
        QTemporaryDir profile;
        QProcess p;
        p.setProcessEnvironment(m_desktop->environment());
        p.start(m_chromium, QStringList{QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                                        QStringLiteral("--disable-gpu"), QStringLiteral("--disable-quic"),
                                        QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
                                        QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                                        QStringLiteral("--hide-scrollbars"),
                                        QStringLiteral("--user-data-dir=") + profile.path()}
                                + args + QStringList{url});
        // A browser that has not finished within a minute is killed; whatever it had written to
        // standard output is still returned.
        if (!p.waitForFinished(60000))
            p.kill();
        return p.readAllStandardOutput();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (m_chromium.isEmpty())
            SKIP_OR_FAIL("needs chromium (installed by scripts/deps.sh)");
        if (!haveDesktopTools())
            SKIP_OR_FAIL("needs Xvfb, openbox, xdotool, wmctrl, xwininfo and xprop (scripts/deps.sh installs them)");
        m_desktop = std::make_unique<Desktop>();
        m_desktop->setArtifacts(QStringLiteral(BOLARIS_ARTIFACTS "/web"));
        if (!m_desktop->start())
            SKIP_OR_FAIL("no X server with a window manager could be started here");
        // The directory handed to the program as XDG_RUNTIME_DIR is made readable only by its
        // owner, as runtime directories are expected to be.
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void browserSeesTheDraw()
    {
        QTemporaryDir work;
        // The program runs in this directory, so the card sold here is what it finds at start.
        bolaris::test::sellOneCard(work.path());
        const quint16 port = freePort();
        QVERIFY(port);
        QProcess program;
        QProcessEnvironment env = m_desktop->environment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("BOLARIS_WEB_PORT"), QString::number(port));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(work.path());
        program.start(QStringLiteral(BOLARIS_APP), {});
        m_main = m_desktop->window(kMainTitle);
        QVERIFY(m_main);
        // A frame shows the window manager has taken the window; the client width is awaited
        // before the menu height is derived from the client area.
        QTRY_VERIFY_WITH_TIMEOUT(!m_desktop->frame(m_main).isNull(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop->client(m_main).width(), 810, 30000);
        // For example a client area 571 high gives m_menu = 20, and the click at m_menu / 2 below
        // lands at height 10, in the middle of the menu bar.
        m_menu = m_desktop->client(m_main).height() - 551;

        m_desktop->click(m_main, 370, m_menu / 2); // "Sorteio"
        QVERIFY(get(port, "/estado").isEmpty()); // nothing served before the box is ticked
        click(681 + 6, 231 + 8);                  // "Celulares"
        QTRY_VERIFY_WITH_TIMEOUT(get(port, "/estado").startsWith("HTTP/1.1 200"), 30000);
        click(680 + 7 + 48, 6 + 43 + 13); // "Sorteio manual"
        const QList<int> drawn{7, 45, 90, 12};
        for (int ball : drawn)
            click(5 + kColumnLefts[(ball - 1) % 10] + 32, 3 + kRowTops[(ball - 1) / 10] + 20);
        // The served list follows click order, not the balls' numeric order.
        QTRY_VERIFY_WITH_TIMEOUT(get(port, "/estado").contains("\"pedras\":[7,45,90,12]"), 30000);
        m_desktop->screenshot(QStringLiteral("01-draw-panel"));
        click(681 + 6, 208 + 8); // "Telão": the address and its QR code on the players' display
        const qulonglong display = m_desktop->window(QStringLiteral("Telão$"), 30000);
        QVERIFY(display);
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop->viewable(display), 30000);
        m_desktop->screenshot(QStringLiteral("02-players-display"));

        const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(port);
        // The virtual time budget lets the page's scripts fetch the state and mark the balls
        // before the DOM is dumped.
        const QString dom = QString::fromUtf8(
            chromium({QStringLiteral("--dump-dom"), QStringLiteral("--virtual-time-budget=3000")}, url));
        QVERIFY2(dom.contains(QLatin1String("data-ball=\"90\"")), qPrintable(dom.left(500)));
        // Captures each ball's class list and number; every match is counted, so all 90 balls must
        // be on the page.
        const QRegularExpression ball(QStringLiteral("<div class=\"([^\"]*)\" data-ball=\"(\\d+)\">"));
        QSet<int> lit;
        int seen = 0;
        for (const QRegularExpressionMatch &m : ball.globalMatch(dom)) {
            ++seen;
            // Splitting on spaces matches "sorteada" only as a whole class, not inside a longer
            // class name.
            if (m.captured(1).split(QLatin1Char(' ')).contains(QLatin1String("sorteada")))
                lit.insert(m.captured(2).toInt());
        }
        QCOMPARE(seen, 90);
        QCOMPARE(lit, QSet<int>(drawn.begin(), drawn.end()));
        QVERIFY(dom.contains(QLatin1String("id=\"ultima\"")));
        QVERIFY2(dom.contains(QStringLiteral("<h1 id=\"ultimaTitulo\">ÚLTIMA PEDRA</h1>")), qPrintable(dom.mid(dom.indexOf("<aside"), 300)));

        // Ball 12 taken back: the page says so, never showing it as the last ball drawn.
        click(5 + kColumnLefts[1] + 32, 3 + kRowTops[1] + 20);
        QTRY_VERIFY_WITH_TIMEOUT(get(port, "/estado").contains("\"ultimaRetirada\":true"), 30000);
        QVERIFY(get(port, "/estado").contains("\"sorteio\":1,")); // the draw log's number
        const QString after = QString::fromUtf8(
            chromium({QStringLiteral("--dump-dom"), QStringLiteral("--virtual-time-budget=3000")}, url));
        QVERIFY2(after.contains(QStringLiteral("<h1 id=\"ultimaTitulo\">PEDRA RETIRADA</h1>")), qPrintable(after.mid(after.indexOf("<aside"), 300)));
        click(5 + kColumnLefts[1] + 32, 3 + kRowTops[1] + 20); // drawn again
        QTRY_VERIFY_WITH_TIMEOUT(get(port, "/estado").contains("\"pedras\":[7,45,90,12]"), 30000);

        // The phone and TV layouts, and a player's card.
        const QString dir = QStringLiteral(BOLARIS_ARTIFACTS "/web");
        // Each tuple names the image, the window size Chromium renders at, and the path after the
        // site root; an empty path is the main page.
        for (const auto &[name, size, path] :
             {std::tuple{"phone", "390,844", ""}, std::tuple{"tv", "1920,1080", ""},
              std::tuple{"card-phone", "390,844", "cartela?serie=A&numero=12"}}) {
            const QString file = QStringLiteral("%1/page-%2.png").arg(dir, QLatin1String(name));
            // Removing any earlier image first means a non-empty file afterwards can only be this
            // run's screenshot.
            QFile::remove(file);
            chromium({QStringLiteral("--screenshot=") + file, QStringLiteral("--window-size=") + QLatin1String(size),
                      QStringLiteral("--virtual-time-budget=3000")},
                     url + QLatin1String(path));
            QVERIFY2(QFileInfo(file).size() > 0, qPrintable(file));
        }

        m_desktop->close(m_main);
        // Closing the main window must end the program within 15 seconds; only then is the port
        // checked for silence.
        QVERIFY(program.waitForFinished(15000));
        QVERIFY(get(port, "/estado").isEmpty()); // closing the program stops serving
    }
};

QTEST_MAIN(TestBrowser)
#include "tst_browser.moc"
