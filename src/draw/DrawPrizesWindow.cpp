/*
 * Lists the prizes won in a draw: a table model holds them as rows of five columns, and the window
 * shows that table under a title counting standing and undone prizes, with a button that runs
 * whatever action was set for it. setPrizes is meant to be called after every ball and resets the
 * model only when the list or the title changed, while setDrawRunning enables the button only
 * while no draw runs. showBelow asks placeFor for a frame rectangle (under the main window, else
 * beside it, else the screen's bottom) and strips the main window's frame margins from it before
 * showing.
 */
#include "DrawPrizesWindow.h"

#include "game/Prizes.h"
#include "ui/UiBuild.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace bolaris {

// The prizes as rows of a table; the view paints only the rows in sight, so
// a full hall's thousands of full tickets cost nothing per ball.
class PrizesModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    const QList<PrizeWon> &prizes() const { return m_prizes; }
    void set(const QList<PrizeWon> &prizes)
    {
        // A full reset rather than row inserts: the whole list is swapped, so the view drops its
        // rows and asks for the visible ones again.
        beginResetModel();
        m_prizes = prizes;
        endResetModel();
    }
    // A flat table: only the root has rows and columns, and any valid parent has none.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_prizes.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Guards against a view asking for a row past the end of the list.
        if (!index.isValid() || index.row() >= m_prizes.size())
            return {};
        const PrizeWon &p = m_prizes[index.row()];
        if (role == Qt::TextAlignmentRole)
            return index.column() == 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignCenter);
        if (role == Qt::ForegroundRole && !p.standing())
            return QColor(Qt::gray); // undone: the pattern lost a ball taken back
        // The full text goes only on the "Pedra" column, and only for an undone prize or one seen
        // later.
        if (role == Qt::ToolTipRole && index.column() == 1 && (!p.standing() || p.seenLater()))
            return DrawPrizes::text(p);
        // Alignment, colour and tool tip are answered above, so every other role than display ends
        // here empty.
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0:
            return prizes::shownName(p.prize);
        case 1:
            return DrawPrizes::placeText(p);
        case 2:
            return QString(p.ticket.series);
        case 3:
            return p.ticket.card;
        default:
            return p.ticket.ticket;
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The order must match the columns served by data().
        static const char *const names[5] = {"Prêmio", "Pedra", "Série", "Cartela", "Cartão"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 5)
            return QString::fromUtf8(names[section]);
        return {};
    }

private:
    QList<PrizeWon> m_prizes;
};

DrawPrizesWindow::DrawPrizesWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("FormPremios"));
    setWindowTitle(QStringLiteral("Prêmios do sorteio"));
    // Closing this window does not by itself end the application when it is the last one open.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Together with the no-focus policies below, the operator's keys stay on the main window while
    // this one is shown or clicked.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFont(ui::sansFont(13));
    m_model = new PrizesModel(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("LabelPremios"));
    m_title->setFont(ui::sansFont(15, ui::Bold));
    m_title->setWordWrap(true); // it may stand narrow beside the main window
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("GridPremios"));
    m_table->setModel(m_model);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(20);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->horizontalHeader()->setMinimumSectionSize(20);
    m_table->setMinimumWidth(100);
    m_ataButton = new QPushButton(QStringLiteral("Ata do sorteio…"), this);
    m_ataButton->setObjectName(QStringLiteral("ButtonAta"));
    m_ataButton->setFocusPolicy(Qt::NoFocus);
    connect(m_ataButton, &QPushButton::clicked, this, [this] {
        if (m_ata)
            m_ata();
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_title);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_ataButton, 0, Qt::AlignRight);
    // Starts with the title "Sorteio: nenhum prêmio até agora": number 0 gives no draw number, and
    // zero prizes equal zero undone.
    setPrizes({}, 0);
}

DrawPrizesWindow::~DrawPrizesWindow() = default;

void DrawPrizesWindow::setPrizes(const QList<PrizeWon> &prizes, int number)
{
    // Called after every ball: the table is laid out again only when it changed.
    const QString title = titleOf(prizes, number);
    // Same prizes and same title: no reset, so the scroll position the operator left is kept.
    if (prizes == m_model->prizes() && title == m_title->text())
        return;
    m_model->set(prizes);
    m_title->setText(title);
    m_table->scrollToBottom(); // the newest prize in sight
}

QString DrawPrizesWindow::titleOf(const QList<PrizeWon> &prizes, int number)
{
    const QString draw = number > 0 ? QStringLiteral("Sorteio %1").arg(number) : QStringLiteral("Sorteio");
    const qsizetype undone =
        std::count_if(prizes.begin(), prizes.end(), [](const PrizeWon &p) { return !p.standing(); });
    // Example: draw 12 with 5 prizes, 2 undone gives "Sorteio 12: 3 prêmio(s), 2 desfeito(s)"; 2
    // prizes, both undone, gives "Sorteio 12: nenhum prêmio até agora, 2 desfeito(s)".
    const QString title = prizes.size() == undone
                              ? draw + QStringLiteral(": nenhum prêmio até agora")
                              : draw + QStringLiteral(": %1 prêmio(s)").arg(prizes.size() - undone);
    return undone ? title + QStringLiteral(", %1 desfeito(s)").arg(undone) : title;
}

void DrawPrizesWindow::setDrawRunning(bool running) { m_ataButton->setEnabled(!running); }

QRect DrawPrizesWindow::placeFor(const QRect &mainFrame, const QRect &available, const QList<QRect> &keepClear)
{
    // QRect's bottom is inclusive, so starting at bottom + 3 leaves a two-pixel gap. Example:
    // available bottom 1023, main bottom 699 gives below = 322 and a window from y 702 ending
    // exactly at 1023 when kMaxHeight allows it.
    const int below = available.bottom() - mainFrame.bottom() - 2;
    if (below >= kMinHeight)
        return {mainFrame.left(), mainFrame.bottom() + 3, mainFrame.width(), std::min(below, kMaxHeight)};
    // Beside it, narrow if need be: what is under the board is read all the time.
    const int right = available.right() - mainFrame.right() - 2;
    if (right >= kMinWidth) {
        const int height = std::min(available.height(), kMaxHeight);
        // Takes all the width right of the main window and sits against the bottom of the
        // available area.
        return {mainFrame.right() + 3, available.bottom() - height + 1, right, height};
    }
    // A screen smaller than the main window and this: the bottom of it, left of the controls.
    const QRect column = keepClear.value(0);
    // Without a first rectangle to keep clear it takes half the screen; with one it stops two
    // pixels left of it, but never narrower than 300.
    const int width = column.isEmpty() ? available.width() / 2 : std::max(300, column.left() - available.left() - 2);
    return {available.left(), available.bottom() - kMinHeight + 1, width, kMinHeight};
}

void DrawPrizesWindow::showBelow(const QWidget &mainWindow, const QList<QRect> &keepClear)
{
    const QScreen *screen = mainWindow.screen();
    // With no screen known, a 1280 by 1024 area is assumed.
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
    const QRect mainFrame = mainWindow.frameGeometry();
    const QRect outer = placeFor(mainFrame, available, keepClear);
    // The window manager frames this window as it frames the main window.
    const QRect inner = mainWindow.geometry();
    // The margins are the main window's frame thickness on each side, taken from its frame and
    // client rectangles.
    const QMargins frame(inner.left() - mainFrame.left(), inner.top() - mainFrame.top(),
                         mainFrame.right() - inner.right(), mainFrame.bottom() - inner.bottom());
    // setGeometry places the client area, so the margins come off to make the framed window fill
    // the rectangle placeFor chose.
    setGeometry(outer.marginsRemoved(frame));
    show();
}

} // namespace bolaris
