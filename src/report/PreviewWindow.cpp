/*
 * Shows a report page by page in its own window, where the operator can page through it, zoom,
 * save it as a PDF file or print it. PageView paints only the current page, taking the page
 * layout, definition and data from its owning window. Saving and printing go through runJob, which
 * runs the writer on a worker thread while a window-modal progress box and a local event loop keep
 * the window responsive. While a job runs, m_busy turns away a second job and refuses a close, and
 * m_cancel points at the job's cancel flag so abandon() can stop it. WindowPreviewHost shows one
 * window, waits in a local loop until the window emits closed, then keeps the printer choice for
 * the next preview.
 */
#include "PreviewWindow.h"

#include "ReportForm.h"
#include "dataset/AtomicFile.h"
#include "dataset/WorkDir.h"
#include "ui/UiBuild.h"

#include <QCloseEvent>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>

namespace bolaris {

namespace {

// Puts a text into a box of a dialog once the dialog has been shown (a print
// dialog fills its boxes as it is shown); an empty text changes nothing.
class ProposeOnShow : public QObject {
public:
    // The box may be null when the dialog has no box of that name; eventFilter checks for it
    // before writing.
    ProposeOnShow(QLineEdit *box, QString text) : m_box(box), m_text(std::move(text)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The filter sits on the dialog itself, so the Show event is the dialog's own, which comes
        // after the dialog has filled its boxes.
        if (event->type() == QEvent::Show && m_box && !m_text.isEmpty())
            m_box->setText(m_text);
        // Returning false lets the dialog handle its Show event as usual.
        return false;
    }

private:
    QLineEdit *m_box;
    QString m_text;
};

// The usable area of the primary screen, or a 900 by 1000 area at the origin when there is no
// screen; it sets both the window's first size and where it is placed.
QRect screenRoom()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 900, 1000);
}
} // namespace

// Paints the current page only, at the size the window gives it.
class PreviewWindow::PageView : public QWidget {
public:
    explicit PageView(PreviewWindow &owner) : m_owner(owner)
    {
        setObjectName(QStringLiteral("PreviewPage"));
        // paintEvent fills its whole rectangle, first grey and then white for the page, so Qt need
        // not clear the background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x80, 0x80, 0x80));
        if (m_owner.pageCount() == 0)
            return;
        const QSizeF page = m_owner.m_layout.pageSize();
        // The smaller of the two scales makes the whole page fit. For a 210 by 297 page in a 630
        // by 1000 view, the scales are 3 and about 3.37, so 3 is used: the page is drawn 630 by
        // 891 and moved down (1000 - 891) / 2 = 54.5 to centre it.
        const double dotsPerMm = std::min(width() / page.width(), height() / page.height());
        painter.translate((width() - page.width() * dotsPerMm) / 2, (height() - page.height() * dotsPerMm) / 2);
        painter.fillRect(QRectF(0, 0, page.width() * dotsPerMm, page.height() * dotsPerMm), Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        paintItems(painter, pageItems(m_owner.m_definition, m_owner.m_data, m_owner.m_layout, m_owner.m_page),
                   dotsPerMm, page);
    }

private:
    PreviewWindow &m_owner;
};

// m_layout is built from the moved-in members rather than the parameters, so it relies on
// m_definition and m_data being initialised first. m_printerNames is asked afresh each time
// printerInstalled runs.
PreviewWindow::PreviewWindow(ReportDefinition definition, ReportData data, QWidget *parent)
    : QWidget(parent, Qt::Window), m_definition(std::move(definition)), m_data(std::move(data)),
      m_layout(m_definition.page, m_definition.band, int(m_data.records.size())),
      m_printerNames([] { return QPrinterInfo::availablePrinterNames(); })
{
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QStringLiteral("Visualização de impressão"));
    // Closing the preview never ends the application, even when it is the last open window.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto *tools = new QHBoxLayout;
    auto addButton = [&](const char *name, const QString &text, auto slot) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // With auto-default off, pressing Enter does not click a toolbar button.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        tools->addWidget(b);
        return b;
    };
    addButton("ButtonFirst", QStringLiteral("|<"), [this] { setPage(0); });
    addButton("ButtonPrior", QStringLiteral("<"), [this] { setPage(m_page - 1); });
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("LabelPage"));
    tools->addWidget(m_pageLabel);
    addButton("ButtonNext", QStringLiteral(">"), [this] { setPage(m_page + 1); });
    addButton("ButtonLast", QStringLiteral(">|"), [this] { setPage(pageCount() - 1); });
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("ComboZoom"));
    // The item data 0.0 means fit to the window; setZoom and updateView treat any factor of 0 or
    // less that way.
    m_zoomBox->addItem(QStringLiteral("Página inteira"), 0.0);
    for (int percent : {50, 75, 100, 150, 200, 300})
        m_zoomBox->addItem(QStringLiteral("%1%").arg(percent), percent / 100.0);
    connect(m_zoomBox, &QComboBox::activated, this, [this](int i) { setZoom(m_zoomBox->itemData(i).toDouble()); });
    tools->addWidget(m_zoomBox);
    addButton("ButtonSetup", QStringLiteral("Configurar impressora"), [this] { setupPrinter(); });
    // These shortcuts fire only in the active window; keyPressEvent catches the same keys when
    // they do not.
    addButton("ButtonPrint", QStringLiteral("Imprimir"), [this] { print(); })->setShortcut(QKeySequence::Print);
    addButton("ButtonSave", QStringLiteral("Salvar"), [this] { save(); })->setShortcut(QKeySequence::Save);
    addButton("ButtonClose", QStringLiteral("Fechar"), [this] { close(); });
    tools->addStretch();

    m_view = new PageView(*this);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("PreviewScroll"));
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setWidget(m_view);
    m_scroll->setBackgroundRole(QPalette::Dark);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(m_scroll, 1);

    const QRect room = screenRoom();
    // The window is at most 900 by 1000, never larger than the usable screen, and 40 is taken off
    // the height.
    resize(std::min(900, room.width()), std::min(1000, room.height()) - 40);
    updateView();
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::setPage(int page)
{
    // The upper bound is kept at 0 or more so the range stays valid with no pages; with a page
    // count of 0, every page asked for becomes 0.
    m_page = std::clamp(page, 0, std::max(0, pageCount() - 1));
    updateView();
}

void PreviewWindow::setZoom(double factor)
{
    m_zoom = factor;
    updateView();
}

void PreviewWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateView();
}

void PreviewWindow::updateView()
{
    // With no pages the label reads 0 of 0 instead of 1 of 0.
    m_pageLabel->setText(QStringLiteral("Página %1 de %2").arg(pageCount() ? m_page + 1 : 0).arg(pageCount()));
    const QSizeF page = m_layout.pageSize();
    if (m_zoom <= 0) {
        // When the view resizes with the scroll area, paintEvent scales the page to whatever size
        // it is given.
        m_scroll->setWidgetResizable(true);
    } else {
        m_scroll->setWidgetResizable(false);
        // The fixed size comes from the screen's logical DPI. At 96 dpi and 100% that is about
        // 3.78 dots per millimetre, so a 210 mm page width becomes 793 pixels.
        const double dotsPerMm = logicalDpiX() / 25.4 * m_zoom;
        m_view->resize(int(page.width() * dotsPerMm), int(page.height() * dotsPerMm));
    }
    m_view->update();
}

void PreviewWindow::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+S and Ctrl+P reach here when their buttons' shortcuts did not
    // take them: a shortcut matches only in Qt's active window, and once a
    // save's progress box has closed, a loaded machine can leave the preview
    // with the keyboard but with no active window at all.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        close();
    else if (event->matches(QKeySequence::Save))
        save();
    else if (event->matches(QKeySequence::Print))
        print();
    else
        QWidget::keyPressEvent(event);
}

void PreviewWindow::closeEvent(QCloseEvent *event)
{
    // abandon() sets m_abandoned first, so a close it asks for goes through even during a job.
    // Every accepted close emits closed, which ends the loop in showAndWait.
    if (m_busy && !m_abandoned) {
        event->ignore(); // a save or print is running: cancel it first
        return;
    }
    QWidget::closeEvent(event);
    Q_EMIT closed();
}

// The job runs on the worker thread and gets a callback; the callback stores the pages done and
// returns false once the operator cancels, so the job can stop. A 50 ms timer on the GUI thread
// copies that count into the progress box. The locals captured by reference stay alive because
// wait() returns before the function does. The result is true only when the job succeeded and was
// not cancelled.
bool PreviewWindow::runJob(const QString &title,
                           const std::function<bool(const std::function<bool(int, int)> &)> &job)
{
    m_busy = true;
    std::atomic<int> done{0};
    std::atomic<bool> cancelled{false};
    bool ok = false;
    // The maximum is kept at 1 or more, so the range is never 0 to 0 even for an empty report.
    QProgressDialog progress(title, QStringLiteral("Cancelar"), 0, std::max(1, pageCount()), this);
    progress.setObjectName(QStringLiteral("PreviewProgress"));
    progress.setWindowModality(Qt::WindowModal);
    // A job that ends within 300 ms shows no progress box.
    progress.setMinimumDuration(300);
    // m_cancel points at a local flag; it is set back to null before this function returns, so
    // abandon() never writes to a flag that is gone.
    m_cancel = &cancelled;
    QThread *worker = QThread::create([&] {
        ok = job([&](int pages, int) {
            done = pages;
            return !cancelled.load();
        });
    });
    QEventLoop loop;
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    connect(&progress, &QProgressDialog::canceled, this, [&] { cancelled = true; });
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&] { progress.setValue(done.load()); });
    tick.start(50);
    worker->start();
    loop.exec();
    // The finished signal comes from the worker thread, so the thread is waited for before it is
    // deleted and before the captured locals go away.
    worker->wait();
    delete worker;
    progress.reset();
    m_cancel = nullptr;
    m_busy = false;
    if (isVisible() && !QApplication::activeWindow())
        activateWindow(); // the progress box took the activation with it
    return ok && !cancelled.load();
}

bool PreviewWindow::saveTo(const QString &path)
{
    m_problem.clear();
    // The path is checked against the data files of the work folder and of the target folder, so a
    // PDF never replaces a file the program keeps its data in.
    if (WorkDir::isDataFile(m_workDir, path) || WorkDir::isDataFile(QFileInfo(path).absolutePath(), path)) {
        m_problem = QStringLiteral("O arquivo %1 é um arquivo de dados do Bolaris e não pode ser substituído. "
                                   "Escolha outro nome.")
                        .arg(QFileInfo(path).fileName());
        return false;
    }
    WriteFailure failure;
    const bool written = runJob(QStringLiteral("Salvando PDF..."), [&](const std::function<bool(int, int)> &progress) {
        return writePdf(path, m_definition, m_data, progress, &failure);
    });
    if (!written)
        m_problem = failure.failed() ? failure.portuguese() : QStringLiteral("O arquivo PDF não foi gravado.");
    return written;
}

bool PreviewWindow::printTo(QPrinter &printer)
{
    // A print into a PDF file goes through saveTo, so it uses the same PDF writer and the same
    // data-file check.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        return saveTo(printer.outputFileName());
    m_problem.clear();
    const bool printed = runJob(QStringLiteral("Imprimindo..."), [&](const std::function<bool(int, int)> &progress) {
        return renderReport(printer, m_definition, m_data, progress);
    });
    if (!printed)
        m_problem = QStringLiteral("A impressão foi interrompida.");
    return printed;
}

QString PreviewWindow::proposedFile() const
{
    // The shared save folder is used when it is set and not empty; otherwise only the bare file
    // name is proposed.
    return m_saveFolder && !m_saveFolder->isEmpty() ? QDir(*m_saveFolder).filePath(m_saveName) : m_saveName;
}

void PreviewWindow::save()
{
    // A second Ctrl+S or click while a save or print runs (its progress shows
    // only after a moment) would start a second job inside the first.
    if (m_busy)
        return;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Salvar"), proposedFile(),
                                                      QStringLiteral("Arquivo PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // The folder is remembered before the save runs, so it is kept even when the save then fails.
    if (m_saveFolder)
        *m_saveFolder = QFileInfo(path).absolutePath();
    // No message is shown after an abandon, since the window is closing.
    if (!saveTo(path) && !m_abandoned && !m_problem.isEmpty())
        QMessageBox::information(this, QStringLiteral("Salvar"), m_problem);
}

void PreviewWindow::abandon()
{
    // The flag goes up before close(), so closeEvent lets the window close during a job. The
    // running job's cancel flag is raised, if there is one.
    m_abandoned = true;
    if (m_cancel)
        *m_cancel = true;
    close();
}

bool PreviewWindow::printerInstalled(const QString &caption)
{
    // The printer list is read again on every call, so a printer installed while the window is
    // open is found.
    if (!m_printerNames().isEmpty())
        return true;
    QMessageBox::information(this, caption, QStringLiteral("Nenhuma impressora está instalada neste computador."));
    return false;
}

PrinterSetup &PreviewWindow::setup()
{
    // Made on first use when the host gave none; the host reads it back through printerSetup()
    // after the window closes.
    if (!m_setup)
        m_setup = std::make_shared<PrinterSetup>();
    return *m_setup;
}

bool PreviewWindow::choosePrinter(QPrintDialog &dialog)
{
    PrinterSetup &s = setup();
    // A remembered choice with no printer name was a PDF file, so the dialog opens on PDF output
    // with that file.
    if (s.chosen && s.printerName.isEmpty()) {
        // Shown as the PDF file entry, with its file, when the dialog opens.
        s.printer.setOutputFormat(QPrinter::PdfFormat);
        s.printer.setOutputFileName(s.pdfFile);
    } else if (s.chosen) {
        // The dialog's list of printers, named so by its form.
        if (auto *printers = dialog.findChild<QComboBox *>(QStringLiteral("printers"))) {
            const int i = printers->findText(s.printerName);
            if (i >= 0)
                printers->setCurrentIndex(i);
        }
    }
    // The file a print into a PDF file would write, proposed as the save
    // dialog proposes it; the dialog fills its box as it is shown.
    ProposeOnShow propose(dialog.findChild<QLineEdit *>(QStringLiteral("filename")),
                          s.chosen && s.printerName.isEmpty() ? QString() : QFileInfo(proposedFile()).absoluteFilePath());
    dialog.installEventFilter(&propose);
    // propose is a local filter and lives until exec() returns, for as long as the dialog is
    // shown.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const bool pdf = s.printer.outputFormat() == QPrinter::PdfFormat;
    s.chosen = true;
    // Only one of printerName and pdfFile is kept; the other is emptied, and an empty printerName
    // is what marks a PDF choice the next time.
    s.printerName = pdf ? QString() : s.printer.printerName();
    s.pdfFile = pdf ? s.printer.outputFileName() : QString();
    if (pdf && m_saveFolder && !s.pdfFile.isEmpty())
        *m_saveFolder = QFileInfo(s.pdfFile).absolutePath();
    return true;
}

void PreviewWindow::setupPrinter()
{
    if (m_busy)
        return;
    if (!printerInstalled(QStringLiteral("Configurar impressora")))
        return;
    // The print dialog chooses the printer and, under its properties, the
    // page options; here it only keeps them for the prints to come.
    QPrintDialog dialog(&setup().printer, this);
    dialog.setObjectName(QStringLiteral("DialogPrinterSetup"));
    dialog.setWindowTitle(QStringLiteral("Configurar impressora"));
    // The setup dialog only stores the choice for later prints; whether it was accepted does not
    // matter here.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    for (QDialogButtonBox *buttons : dialog.findChildren<QDialogButtonBox *>())
        if (QPushButton *accept = buttons->button(QDialogButtonBox::Ok))
            accept->setText(QStringLiteral("OK"));
    choosePrinter(dialog);
}

void PreviewWindow::print()
{
    if (m_busy)
        return;
    if (!printerInstalled(QStringLiteral("Imprimir")))
        return;
    QPrintDialog dialog(&setup().printer, this);
    dialog.setObjectName(QStringLiteral("DialogPrint"));
    dialog.setWindowTitle(QStringLiteral("Imprimir"));
    // Every page is printed: no page range.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize |
                      QAbstractPrintDialog::PrintCollateCopies);
    if (!choosePrinter(dialog))
        return;
    // A cancelled or failed print is reported unless the window was abandoned.
    if (!printTo(setup().printer) && !m_abandoned)
        QMessageBox::information(this, QStringLiteral("Imprimir"),
                                 m_problem.isEmpty() ? QStringLiteral("A impressão foi interrompida.") : m_problem);
}

void WindowPreviewHost::showAndWait(const ReportForm &form, ReportData data)
{
    // The window lives on this stack frame; loop.exec() returns only after it emits closed.
    // Meanwhile m_open lets closeAll reach it, and afterwards its printer setup is kept for the
    // next preview.
    PreviewWindow window(form.definition(), std::move(data));
    window.setWorkDir(m_workDir);
    window.setPrinterSetup(m_setup);
    window.setSaveFolder(m_saveFolder);
    QEventLoop loop;
    QObject::connect(&window, &PreviewWindow::closed, &loop, &QEventLoop::quit);
    window.show();
    ui::placeFrame(&window, screenRoom().topLeft());
    m_open.push_back(&window);
    loop.exec();
    std::erase(m_open, &window);
    m_setup = window.printerSetup();
}

void WindowPreviewHost::closeAll()
{
    // The loop walks a copy, so m_open can change while windows close without upsetting it.
    for (PreviewWindow *window : std::vector<PreviewWindow *>(m_open))
        window->abandon();
}

} // namespace bolaris
