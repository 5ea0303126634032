#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QWidget>

#include <array>
#include <functional>

class QFrame;
class QLabel;

namespace bolaris {

class CartelaTable;
class DrawState;

// The winning-tickets window "Cartões vencedores": six slots A to F, each
// showing one winning ticket of the latest scan with its drawn numbers. One
// window for the whole run, hidden until a scan has a prize.
class TFormVenc : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlots = 6;
    static constexpr int kClientWidth = 308;

    TFormVenc(const CartelaTable &cards, const DrawState &draw, QWidget *parent = nullptr);

    // Start of a scan: note where the main window is, hide the window and its
    // six slots, and count the winners of the scan from 0.
    void startScan(const QWidget &mainWindow);
    // One prize of the scan: card n of series L, ticket t of the series.
    void ShowWinner(int card, const QString &series, int ticket);
    // End of a scan: placed, shown and brought to the front (without the
    // keyboard) when it had a prize.
    void finishScan();
    // What the window keeps clear of, most important first: what the
    // operator reads and uses during a draw, then what is better left in
    // sight (the players' display). Asked for at each placement.
    void setKeepClear(std::function<QList<QList<QRect>>()> tiers) { m_keepClear = std::move(tiers); }
    int WinnersShown() const { return m_shown; }

    // Where the window's frame goes on the available screen: right of the
    // main window's frame with a gap of 2 when that covers nothing kept
    // clear; otherwise the place that covers the least of keepClear's first
    // tier, then of each next tier, then of the main window, and of those
    // the nearest to the place beside it.
    static QPoint placeBeside(const QRect &mainFrame, const QSize &ownFrame, const QRect &available,
                              const QList<QList<QRect>> &keepClear = {});
    // The outer height for a count of winners in one scan; 0 when it has no slot.
    static int outerHeight(int winners);
    // The outer height last asked for.
    int wantedOuterHeight() const { return m_outerHeight; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Slot {
        QFrame *panel = nullptr;
        QLabel *card = nullptr;
        QLabel *ticket = nullptr;
        std::array<QFrame *, 3> rows{};
        std::array<std::array<QLabel *, 9>, 3> cells{};
    };
    void buildSlot(int index);
    void applyOuterHeight();
    void place();
    // The window manager's frame: measured on this window once it has been
    // shown framed, taken from the main window until then.
    void learnFrame(const QWidget *mainWindow);

    const CartelaTable &m_cards;
    const DrawState &m_draw;
    std::array<Slot, kSlots> m_slots;
    int m_shown = 0;
    int m_outerHeight = 139;
    QMargins m_frame;
    bool m_frameMeasured = false;
    QRect m_mainFrame;
    QRect m_available;
    std::function<QList<QList<QRect>>()> m_keepClear;
};

} // namespace bolaris
