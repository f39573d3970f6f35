#include "TFormMain.h"

#include "ScanFileCommands.h"

#include "CatalogTreeModel.h"
#include "CellText.h"
#include "CommandIcons.h"
#include "ConfigError.h"
#include "EntryActions.h"
#include "EntryCommandTable.h"
#include "EntryRemoval.h"
#include "ExportColumns.h"
#include "ExportFile.h"
#include "FlatListView.h"
#include "FolderPath.h"
#include "FolderPicker.h"
#include "FolderToRead.h"
#include "HelpPage.h"
#include "ListTotalLabel.h"
#include "NodeListModel.h"
#include "RemovalTexts.h"
#include "SafeFile.h"
#include "ScanCounts.h"
#include "ScanFileCommands.h"
#include "TConfig.h"
#include "TFolvaneCtrl.h"
#include "TFormAbout.h"
#include "TWaitForm.h"
#include "TerminalText.h"
#include "TreemapPage.h"
#include "TreemapView.h"
#include "UserState.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QButtonGroup>
#include <QChartView>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

// The scan's total size and the space it takes: "8.57 GB in files, 8.93 GB on disk".
QString totalSizes(const CatalogTree &tree)
{
    const CatalogNodeData &top = tree.node(tree.top());
    return QStringLiteral("%1 in files, %2 on disk")
        .arg(SizeCellText(double(top.size)), SizeCellText(double(top.diskSize)));
}

// Where the "count hard links once" switch is remembered between starts.
const QString CountLinksOnceKey = QStringLiteral("scan/countHardLinksOnce");

// What the summary adds when files of several hard links were counted at each link:
// "; hard links counted more than once add 12.00 MB (3 extra counts)".
QString linkRepeatsText(const LinkRepeats &repeats)
{
    if (repeats.extraCounts == 0)
        return QString();
    const QString counts = repeats.extraCounts == 1
        ? QStringLiteral("1 extra count")
        : QStringLiteral("%1 extra counts").arg(QLocale().toString(qulonglong(repeats.extraCounts)));
    return QStringLiteral("; hard links counted more than once add %1 (%2)")
        .arg(SizeCellText(double(repeats.extraBytes)), counts);
}

// What the status bar says of a finished scan.
QString scanSummary(const ScanResult &result, double seconds)
{
    const CatalogTree &tree = *result.tree;
    const ScanCounts counts = CountScan(tree);
    QString text = QStringLiteral("%1, %2 in %3 s")
                       .arg(CountsText(counts), totalSizes(tree), QLocale().toString(seconds, 'f', 2));
    const std::uint64_t unread = counts.unreadableFolders;
    if (unread > 0)
        text += QStringLiteral("; %1 could not be read")
                    .arg(unread == 1 ? QStringLiteral("1 folder") : QStringLiteral("%1 folders").arg(unread));
    text += linkRepeatsText(CountLinkRepeats(tree));
    if (result.stop == ScanStop::Cancelled)
        return QStringLiteral("Scan cancelled: ") + text;
    if (result.stop == ScanStop::TopUnreadable)
        return QStringLiteral("Cannot read %1: %2")
            .arg(EscapedPath(tree, tree.top()), SafeFile::reason(result.error));
    if (!result.complete()) {
        QString why = QString::fromLatin1(ScanStopText(result.stop));
        if (result.error != 0)
            why += QStringLiteral(" (%1)").arg(SafeFile::reason(result.error));
        return QStringLiteral("The scan stopped short, %1, at %2: ")
                   .arg(why, EscapedPath(tree, result.stoppedAt))
            + text;
    }
    return QStringLiteral("Scanned ") + text;
}

// The scan's figures as they stand: "6,263 entries (5,170 files, 1,093 folders),
// 118.70 MB in files, 121.02 MB on disk".
// Why a scan opened from files, or a comparison of one, is neither changed nor read again.
const QString StoredScanRefusal = QStringLiteral(
    "This scan was opened from a file: it stands for no folder here, so nothing is removed or read again");

QString scanFigures(const CatalogTree &tree)
{
    return CountsText(CountScan(tree)) + QStringLiteral(", ") + totalSizes(tree);
}

// The size and place the user left the window in, and whether maximized.
const QString GeometryKey = QStringLiteral("window/geometry");
const QString MaximizedKey = QStringLiteral("window/maximized");

// The path's colour: blue, where blue reads on the window's colour; a light blue on
// a dark one.
QColor pathColour(const QColor &window)
{
    return qGray(window.rgb()) >= 128 ? QColor(Qt::blue) : QColor(0x8a, 0xb4, 0xf8);
}

// What the tree and the lists share: whole rows, no editing, columns that move.
void setUpGrid(QAbstractItemView *grid)
{
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setIconSize(QSize(16, 16));
    columnHeader(grid)->setSectionsMovable(true);
    columnHeader(grid)->setStretchLastSection(false);
}

} // namespace

TFormMain::TFormMain(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Folvane 2.0"));
    placeOnScreen();
    setAcceptDrops(true);
    showProblem = [this](const QString &problem) {
        QMessageBox::warning(this, QStringLiteral("Folvane"), problem);
    };
    confirmRemoval = [this](const QString &question) {
        return RemovalConfirmation(this, question)->exec() == QMessageBox::Yes;
    };

    buildMenus();
    buildTabs();

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTopBar());
    layout->addWidget(pcTotal, 1);
    setCentralWidget(central);

    SB = new QLabel;
    SB->setMinimumWidth(700);
    statusBar()->addWidget(SB, 1);

    WaitForm = new TWaitForm(this);
    connect(WaitForm, &TWaitForm::cancelRequested, &m_scan, &ScanJob::cancel);
    connect(&m_scan, &ScanJob::progress, this, [this](quint64 entries, const QString &folder) {
        const QString count = QLocale().toString(qulonglong(entries));
        WaitForm->SetWaitText(QStringLiteral("%1 entries, %2").arg(count, folder));
    });
    connect(&m_scan, &ScanJob::finished, this, &TFormMain::scanFinished);
}

void TFormMain::buildMenus()
{
    QMenuBar *menu = menuBar();
    // How the next scans walk: both off by default, so every figure is the plain sum.
    QMenu *scanMenu = menu->addMenu(QStringLiteral("Scan"));
    actOneFileSystem = scanMenu->addAction(QStringLiteral("Stay on one file system"));
    actOneFileSystem->setCheckable(true);
    actOneFileSystem->setToolTip(
        QStringLiteral("Folders on other file systems (mount points) are not entered"));
    actCountLinksOnce = scanMenu->addAction(QStringLiteral("Count hard links once"));
    actCountLinksOnce->setCheckable(true);
    actCountLinksOnce->setToolTip(QStringLiteral("A file with several hard links counts its size once"));
    actCountLinksOnce->setChecked(UserState::value(CountLinksOnceKey, false).toBool());
    connect(actCountLinksOnce, &QAction::toggled, this,
        [](bool once) { UserState::setValue(CountLinksOnceKey, once); });
    scanMenu->addSeparator();
    actSizeBars = scanMenu->addAction(QStringLiteral("Size Bars"));
    actSizeBars->setCheckable(true);
    actSizeBars->setChecked(true);
    actSizeBars->setToolTip(QStringLiteral("Bars of each entry's share behind the Size Percentage column"));
    scanMenu->setToolTipsVisible(true);
    connect(menu->addAction(QStringLiteral("About")), &QAction::triggered, this, &TFormMain::m1Click);
    connect(menu->addAction(QStringLiteral("Help")), &QAction::triggered, this, &TFormMain::m2Click);
}

void TFormMain::buildTabs()
{
    VT = makeTree();
    VTList = makeList();
    VTAge = makeList();
    VTSize = makeList();
    VTType = makeList();
    m_treeModel = new CatalogTreeModel(m_icons, this);
    VT->setModel(m_treeModel);
    for (FlatListView *list : {VTList, VTAge, VTSize, VTType})
        list->setModel(new NodeListModel(m_icons, this));

    pcAge = new QStackedWidget;
    pcSize = new QStackedWidget;
    pcType = new QStackedWidget;
    pcTotal = new QTabWidget;
    pcTotal->setDocumentMode(true);
    pcTotal->addTab(listPage(VT, nullptr), CommandIcon(Command::TabTree), QStringLiteral("Total Tree"));
    pcTotal->addTab(
        listPage(VTList, nullptr), CommandIcon(Command::TabList), QStringLiteral("Current Path File List"));
    sbCreate = textButton(QStringLiteral("File Create Time"));
    sbAccess = textButton(QStringLiteral("File AccessTime"));
    sbWrite = textButton(QStringLiteral("File Write Time"));
    sbTop = textButton(QStringLiteral("Top 10"));
    sbAll = textButton(QStringLiteral("All"));
    pcTotal->addTab(chartPage(ChartFile, tbPieFile, tbBarFile, {}, nullptr, nullptr),
        CommandIcon(Command::TabFileChart), QStringLiteral("Current Path File Chart"));
    pcTotal->addTab(chartPage(AgeChart, tbPie, tbBar, {sbCreate, sbAccess, sbWrite}, pcAge, VTAge),
        CommandIcon(Command::TabAge), QStringLiteral("Age of Files"));
    tbSizeBySize =
        bySizeButton(QStringLiteral("By Size: the bytes of each range instead of its number of files"));
    pcTotal->addTab(chartPage(SizeChart, tbPieSize, tbBarSize, {}, pcSize, VTSize, tbSizeBySize),
        CommandIcon(Command::TabSize), QStringLiteral("Size of Files"));
    tbTypeBySize =
        bySizeButton(QStringLiteral("By Size: the bytes of each extension instead of its number of files"));
    pcTotal->addTab(chartPage(TypeChart, tbPieType, tbBarType, {sbTop, sbAll}, pcType, VTType, tbTypeBySize),
        CommandIcon(Command::TabType), QStringLiteral("Type of Files"));
    Treemap = new TreemapPage;
    // Beside the treemap, a second view of the current-folder list.
    setUpGrid(Treemap->list());
    Treemap->list()->setModel(VTList->model());
    pcTotal->addTab(Treemap, CommandIcon(Command::TabTreemap), QStringLiteral("Treemap"));
    // At start every chart is a pie, the age chart of creation times, the type chart of all extensions.
    for (QToolButton *down : {tbPieFile, tbPie, tbPieSize, tbPieType, sbCreate, sbAll})
        down->setChecked(true);
}

TFormMain::~TFormMain()
{
    // The grids ask the models for icons until they are gone, and the icons are a
    // member of this window: the grids go first.
    delete takeCentralWidget();
}

void TFormMain::showPathColour()
{
    QPalette palette = lbPath->palette();
    palette.setColor(QPalette::WindowText, pathColour(QApplication::palette(this).color(QPalette::Window)));
    lbPath->setPalette(palette);
}

void TFormMain::placeOnScreen()
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    const QRect remembered = UserState::value(GeometryKey).toRect();
    m_rememberedPlace = WindowPlacement::FitsOneScreen(remembered, {}, areas);
    if (m_rememberedPlace)
        setGeometry(remembered);
    else if (const QScreen *screen = this->screen())
        resize(WindowPlacement::Fitted(WindowPlacement::FirstSize, screen->availableGeometry()).size());
    else
        resize(WindowPlacement::FirstSize);
    if (UserState::value(MaximizedKey, false).toBool())
        setWindowState(windowState() | Qt::WindowMaximized);
}

std::array<QAbstractItemView *, 5> TFormMain::grids() const
{
    return {VT, VTList, VTAge, VTSize, VTType};
}

QTreeView *TFormMain::makeTree()
{
    auto *tree = new QTreeView;
    tree->setUniformRowHeights(true);
    tree->setAllColumnsShowFocus(true);
    tree->setSortingEnabled(false);
    setUpGrid(tree);
    return tree;
}

// A flat view: a list of a million rows costs the widget no memory per row.
FlatListView *TFormMain::makeList()
{
    auto *list = new FlatListView;
    setUpGrid(list);
    return list;
}

QWidget *TFormMain::buildTopBar()
{
    auto *bar = new QWidget;
    bar->setFixedHeight(41);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);

    btnOpen = new QToolButton;
    btnOpen->setText(QStringLiteral("&Open Folder"));
    btnOpen->setIcon(CommandIcon(Command::OpenFolder));
    btnOpen->setIconSize(QSize(16, 16));
    btnOpen->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QFont bold = btnOpen->font();
    bold.setBold(true);
    btnOpen->setFont(bold);
    btnOpen->setAutoRaise(true);
    connect(btnOpen, &QToolButton::clicked, this, &TFormMain::btnOpenClick);

    btnUp = new QToolButton;
    btnUp->setIcon(CommandIcon(Command::Up));
    btnUp->setToolTip(QStringLiteral("back to top"));
    btnUp->setAutoRaise(true);
    btnUp->setEnabled(false);
    connect(btnUp, &QToolButton::clicked, this, &TFormMain::btnUpClick);

    lbPath = new QLabel(QStringLiteral("Current Path"));
    showPathColour();
    lbPath->installEventFilter(this); // a new desktop palette: showPathColour again
    lbPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    row->addWidget(btnOpen);
    row->addSpacing(8);
    row->addWidget(new QLabel(QStringLiteral("Current Path:")));
    row->addWidget(btnUp);
    row->addWidget(lbPath, 1);
    return bar;
}

namespace {

// How the window draws the picture an export format names.
Command exportCommand(ExportIcon icon)
{
    switch (icon) {
    case ExportIcon::Globe:
        return Command::ExportHtml;
    case ExportIcon::Markup:
        return Command::ExportXml;
    case ExportIcon::Lines:
        return Command::ExportText;
    case ExportIcon::Grid:
        return Command::ExportCsv;
    case ExportIcon::Sheet:
        return Command::ExportExcel;
    }
    return Command::ExportText;
}

} // namespace

QToolBar *TFormMain::listToolBar(QAbstractItemView *grid, QStackedWidget *returnTo)
{
    auto *bar = new QToolBar;
    bar->setIconSize(QSize(32, 32));
    bar->setFixedHeight(40);
    if (returnTo) {
        connect(bar->addAction(CommandIcon(Command::Return), QStringLiteral("return")), &QAction::triggered,
            this, [returnTo] { returnTo->setCurrentIndex(0); });
        bar->addSeparator();
    }
    bar->addWidget(new QLabel(QStringLiteral("  Export:     ")));
    // Ctrl is made when the window is first shown; before that there is nothing to export.
    for (const ExportFormat format : ExportFormatsOnToolBar()) {
        const ExportFormatTraits &traits = TraitsOf(format);
        connect(bar->addAction(CommandIcon(exportCommand(traits.icon)), traits.command), &QAction::triggered,
            this, [this, grid, format] { exportList(format, grid); });
    }
    bar->addSeparator();
    connect(bar->addAction(CommandIcon(Command::ColumnsConfig), QStringLiteral("Show columns config")),
        &QAction::triggered, this, [this] {
            if (Ctrl)
                Ctrl->ShowColumnConfig();
        });
    connect(bar->addAction(CommandIcon(Command::OpenExplorer), QStringLiteral("Open Explorer")),
        &QAction::triggered, this, [this, grid] {
            if (Ctrl)
                Ctrl->OpenExplorer(grid);
        });
    return bar;
}

QWidget *TFormMain::listPage(QAbstractItemView *grid, QStackedWidget *returnTo)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(listToolBar(grid, returnTo));
    layout->addWidget(grid, 1);
    // A drill-down list totals what it lists.
    if (returnTo)
        layout->addWidget(new ListTotalLabel(static_cast<NodeListModel *>(grid->model())));
    return page;
}

QToolButton *TFormMain::textButton(const QString &text)
{
    auto *button = new QToolButton;
    button->setText(text);
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

QToolButton *TFormMain::bySizeButton(const QString &tip)
{
    QToolButton *button = textButton(QStringLiteral("By Size"));
    button->setToolTip(tip);
    button->setAccessibleName(QStringLiteral("By Size"));
    return button;
}

QWidget *TFormMain::chartPage(QChartView *&view, QToolButton *&pie, QToolButton *&bar,
    const QList<QToolButton *> &textButtons, QStackedWidget *stack, QAbstractItemView *drillDown,
    QToolButton *toggle)
{
    view = new QChartView;
    view->setRenderHint(QPainter::Antialiasing);
    QChartView *const chart = view;

    auto *toolBar = new QToolBar;
    toolBar->setIconSize(QSize(32, 32));
    toolBar->setFixedHeight(40);
    // Pie and bar are one pair, the text buttons another: each down exactly once.
    auto *kinds = new QButtonGroup(toolBar);
    const auto kindButton = [&](Command command, const char *tip) {
        auto *button = new QToolButton;
        button->setIcon(CommandIcon(command));
        button->setToolTip(QString::fromLatin1(tip));
        button->setCheckable(true);
        kinds->addButton(button);
        button->setAutoRaise(true);
        connect(button, &QToolButton::clicked, this, [this, chart] { redraw(chart); });
        toolBar->addWidget(button);
        return button;
    };
    pie = kindButton(Command::PieChart, "Pie Chart");
    bar = kindButton(Command::BarChart, "Bar Chart");
    toolBar->addSeparator();
    connect(toolBar->addAction(CommandIcon(Command::SaveChart), QStringLiteral("Save to file")),
        &QAction::triggered, this, [this, chart] { SaveChart(this, chart); });
    if (!textButtons.isEmpty()) {
        toolBar->addSeparator();
        auto *options = new QButtonGroup(toolBar);
        for (QToolButton *button : textButtons) {
            options->addButton(button);
            connect(button, &QToolButton::clicked, this, [this, chart] { redraw(chart); });
            toolBar->addWidget(button);
        }
    }
    if (toggle) {
        toolBar->addSeparator();
        connect(toggle, &QToolButton::clicked, this, [this, chart] { redraw(chart); });
        toolBar->addWidget(toggle);
    }

    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(view, 1);
    if (!stack)
        return page;
    stack->addWidget(page);
    stack->addWidget(listPage(drillDown, stack));
    stack->setCurrentIndex(0);
    return stack;
}

void TFormMain::redraw(QChartView *view)
{
    if (!Ctrl)
        return;
    if (view == ChartFile)
        Ctrl->DrawPathChart(tbBarFile->isChecked());
    else if (view == AgeChart)
        Ctrl->DrawAgeChart(tbBar->isChecked(), Ctrl->TimeKind());
    else if (view == SizeChart)
        Ctrl->DrawSizeChart(tbBarSize->isChecked());
    else if (view == TypeChart)
        Ctrl->DrawTypeChart(tbBarType->isChecked(), Ctrl->ShowAll());
}

void TFormMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // The frame is known now: the window and its frame fit the screen, centred on it.
    const QScreen *screen = this->screen();
    if (screen && !m_rememberedPlace && !isMaximized()) {
        const QRect inside = geometry();
        const QRect outside = frameGeometry();
        const QMargins frame(inside.left() - outside.left(), inside.top() - outside.top(),
            outside.right() - inside.right(), outside.bottom() - inside.bottom());
        const QRect fitted =
            WindowPlacement::Fitted(WindowPlacement::FirstSize, screen->availableGeometry(), frame);
        resize(fitted.size());
        move(fitted.topLeft() - QPoint(frame.left(), frame.top())); // a window moves by its frame
    }
    FormShow();
}

void TFormMain::FormShow()
{
    TFolvaneCtrl::Controls controls;
    controls.MainForm = this;
    controls.VT = VT;
    controls.VTList = VTList;
    controls.VTAge = VTAge;
    controls.VTSize = VTSize;
    controls.VTType = VTType;
    controls.lbPath = lbPath;
    controls.btnUp = btnUp;
    controls.ChartFile = ChartFile;
    controls.AgeChart = AgeChart;
    controls.SizeChart = SizeChart;
    controls.TypeChart = TypeChart;
    controls.tbBarFile = tbBarFile;
    controls.tbBar = tbBar;
    controls.tbBarSize = tbBarSize;
    controls.tbBarType = tbBarType;
    controls.sbCreate = sbCreate;
    controls.sbAccess = sbAccess;
    controls.sbTop = sbTop;
    controls.tbTypeBySize = tbTypeBySize;
    controls.TreemapList = Treemap->list();
    controls.tbSizeBySize = tbSizeBySize;
    controls.pcAge = pcAge;
    controls.pcSize = pcSize;
    controls.pcType = pcType;
    controls.XMLDoc = &XMLDoc;
    controls.ShowWait = [this](bool show, const QString &text) { showExportWait(show, text); };
    // What the window takes from the configuration at start; the column layout is
    // read by the controller's LoadColumns below and stored by it.
    IXMLConfigType &config = GetConfig().Document();
    QStringList startProblems;
    Ranges ranges = LoadRanges(config, &startProblems);
    // A column whose name no field has shows FileName; say so once, not at every redraw.
    startProblems += UnknownColumnProblems(config.nodes());
    Ctrl = new TFolvaneCtrl(controls, std::move(ranges), config.sizeBars(), this);
    connect(Ctrl, &TFolvaneCtrl::statusMessage, SB, &QLabel::setText);
    actSizeBars->setChecked(Ctrl->SizeBars());
    connect(actSizeBars, &QAction::toggled, Ctrl, &TFolvaneCtrl::ShowSizeBars);
    Treemap->bind(Ctrl);
    // What the pointer is over shows in place of the scan's summary while it is there.
    connect(Treemap->view(), &TreemapView::entryHovered, this, [this](const QString &text) {
        if (text.isEmpty())
            statusBar()->clearMessage();
        else
            statusBar()->showMessage(text);
    });
    buildEntryCommands();
    const QString problem = GetConfig().loadProblem();
    if (!problem.isEmpty())
        report(problem);
    for (const QString &startProblem : startProblems)
        report(startProblem);
    for (QAbstractItemView *grid : Ctrl->views()) {
        try {
            Ctrl->LoadColumns(grid);
        } catch (const ConfigError &e) {
            report(e.message());
        }
    }
    pcTotal->setCurrentIndex(0);
}

void TFormMain::buildEntryCommands()
{
    // The menus' commands act on the rows selected in the list the user works in.
    Actions = new EntryActions(
        Ctrl,
        [this](
            const EntryCommand &command, QAbstractItemView *grid) { return RunEntryCommand(command, grid); },
        this);
    for (QAbstractItemView *grid : grids()) {
        Actions->attach(grid);
        grid->installEventFilter(this);
    }
    // The list beside the treemap acts on its rows as the current folder's list does.
    Actions->attach(Treemap->list());
    Treemap->list()->installEventFilter(this);

    // File and Edit go before the menus the window had from the start.
    QAction *first = menuBar()->actions().value(0);
    auto *file = new QMenu(QStringLiteral("&File"), this);
    QAction *open = file->addAction(CommandIcon(Command::OpenFolder), QStringLiteral("&Open Folder..."));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, &TFormMain::btnOpenClick);
    ScanFiles = new ScanFileCommands(*this, file, file->addSeparator());
    QAction *beforeQuit = file->addSeparator();
    QAction *quit = file->addAction(QStringLiteral("&Quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &QWidget::close);
    auto *edit = new QMenu(QStringLiteral("&Edit"), this);
    Actions->placeIn(FileMenu, file, beforeQuit);
    Actions->placeIn(EditMenu, edit);
    for (EntryCommand &command : EntryCommandTable(*this))
        Actions->add(std::move(command));
    menuBar()->insertMenu(first, file);
    menuBar()->insertMenu(first, edit);

    // Keys of the window: up a level, the six tabs, back from a drill-down list.
    const auto shortcut = [this](const QKeySequence &keys, auto &&slot) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::Key_Backspace), [this] { Ctrl->GoUp(); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_Up), [this] { Ctrl->GoUp(); });
    for (int tab = 0; tab < pcTotal->count() && tab < 9; ++tab)
        shortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + tab)),
            [this, tab] { pcTotal->setCurrentIndex(tab); });
    shortcut(QKeySequence(Qt::Key_Escape), [this] {
        if (auto *stack = qobject_cast<QStackedWidget *>(pcTotal->currentWidget()))
            stack->setCurrentIndex(0);
    });

    // Every tool button says what it does, to the eye and to a screen reader, Qt's
    // own overflow and scroll buttons included.
    const std::pair<const char *, const char *> qtButtons[] = {{"qt_toolbar_ext_button", "More commands"},
        {"qt_menubar_ext_button", "More menus"}, {"ScrollLeftButton", "Scroll the tabs left"},
        {"ScrollRightButton", "Scroll the tabs right"}};
    for (QToolButton *button : findChildren<QToolButton *>()) {
        QString text = button->text().remove(QLatin1Char('&'));
        for (const auto &[name, says] : qtButtons) {
            if (text.isEmpty() && button->objectName() == QLatin1String(name))
                text = QString::fromLatin1(says);
        }
        if (button->toolTip().isEmpty())
            button->setToolTip(text);
        if (button->accessibleName().isEmpty())
            button->setAccessibleName(button->toolTip().isEmpty() ? text : button->toolTip());
    }
}

bool TFormMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lbPath
        && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange))
        showPathColour();
    // Enter opens the focused entry: a folder becomes the current one, a file opens.
    if (event->type() == QEvent::KeyPress && Ctrl) {
        const auto *key = static_cast<QKeyEvent *>(event);
        auto *grid = qobject_cast<QAbstractItemView *>(watched);
        if (grid && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && key->modifiers() == Qt::NoModifier) {
            Ctrl->OpenFocused(grid);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFormMain::exportList(ExportFormat format, QAbstractItemView *grid)
{
    if (!Ctrl)
        return;
    if (const QString busy = busyText(); !busy.isEmpty()) {
        SB->setText(busy + QStringLiteral(": export once it has ended"));
        return;
    }
    // A column entry that cannot be read was reported when the lists took their
    // columns at start; the export goes on with the columns that can be read.
    Ctrl->ExportList(grid, format, GetExportColumns(GetConfig().Document().nodes()));
}

void TFormMain::showExportWait(bool show, const QString &text)
{
    if (!show) {
        WaitForm->ShowWait(false, false);
        return;
    }
    WaitForm->SetWaitText(text);
    WaitForm->ShowWait(true, false);
    // The export runs on this thread and the event loop gets no turn until it is done:
    // the dialog and its text are painted now or not at all. A window just shown is
    // drawn only once the display has mapped it, which takes a round trip or two.
    // Input waits, so nothing the user does can start a second command meanwhile.
    const QDeadlineTimer mapped(300);
    QTimer wake; // WaitForMoreEvents returns at the latest on its tick
    wake.start(10);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    while (WaitForm->windowHandle() && !WaitForm->windowHandle()->isExposed() && !mapped.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    WaitForm->repaint();
}

void TFormMain::report(const QString &problem)
{
    std::fprintf(stderr, "folvane: %s\n", problem.toLocal8Bit().constData());
    if (showProblem)
        showProblem(problem);
}

bool TFormMain::ScanPath(const QByteArray &folder)
{
    if (const QString busy = busyText(); !busy.isEmpty()) {
        SB->setText(busy + QStringLiteral(": %1 is not scanned").arg(QString::fromUtf8(folder)));
        return false;
    }
    if (const QString why = FolderProblem(folder); !why.isEmpty()) {
        SB->setText(QStringLiteral("Cannot scan %1: %2").arg(QString::fromUtf8(folder), why));
        return false;
    }
    Ctrl->setRootPath(QString::fromUtf8(folder)); // as the scan's paths read
    btnOpen->setEnabled(false);
    WaitForm->ShowWait(true, true);
    m_refreshing = NoNode;
    m_scan.start(folder, scanOptions());
    return true;
}

ScanOptions TFormMain::scanOptions() const
{
    ScanOptions options;
    options.oneFileSystem = actOneFileSystem->isChecked();
    options.countHardLinksOnce = actCountLinksOnce->isChecked();
    options.ranges = BoundsOf(Ctrl->ranges());
    return options;
}

void TFormMain::btnOpenClick()
{
    if (!busyText().isEmpty())
        return;
    const QString folder = ChooseFolder(this, QString());
    if (folder.isEmpty()) {
        // A cancelled choice keeps the scan, sorted again and shown from its top.
        Ctrl->ResortAndShowTop();
        emit scanShown();
        return;
    }
    WaitForm->SetWaitText(QStringLiteral("Loading info.."));
    ScanPath(QFile::encodeName(folder));
}

void TFormMain::scanFinished(const ScanResult &result, double seconds)
{
    WaitForm->ShowWait(false, false);
    btnOpen->setEnabled(true);
    if (m_refreshing != NoNode) {
        refreshFinished(result, seconds);
        return;
    }
    if (!result.tree) {
        SB->setText(
            QStringLiteral("The scan stopped: %1").arg(QString::fromLatin1(ScanStopText(result.stop))));
        return;
    }
    Ctrl->ShowScan(result.tree);
    SB->setText(scanSummary(result, seconds));
    emit scanShown();
}

bool TFormMain::RemoveChosen(QAbstractItemView *grid, bool permanently)
{
    if (!Actions)
        return false;
    return RunEntryCommand(
        *Actions->command(permanently ? QStringLiteral("delete") : QStringLiteral("trash")), grid);
}

bool TFormMain::RunEntryCommand(const EntryCommand &command, QAbstractItemView *grid)
{
    if (!Ctrl || !Ctrl->Scan())
        return false;
    if ((command.appliesTo & StoredScan) == 0 && ScanFiles->showsStoredScan()) {
        SB->setText(StoredScanRefusal);
        return false;
    }
    if (const QString busy = busyText(); !busy.isEmpty() && !command.whileBusy.isEmpty()) {
        SB->setText(busy + command.whileBusy);
        return false;
    }
    const CatalogTree &tree = *Ctrl->Scan();
    const std::vector<NodeIndex> nodes = Actions->targets(command, grid);
    if (const QString refusal = EntryCommandRefusal(command, tree, nodes); !refusal.isEmpty()) {
        SB->setText(refusal);
        return false;
    }
    if (command.question && !confirmRemoval(command.question(tree, nodes)))
        return false;
    command.run(grid, nodes);
    return true;
}

void TFormMain::StartRemoval(const std::vector<NodeIndex> &nodes, bool permanently, bool readChangedAgain)
{
    const CatalogTree &tree = *Ctrl->Scan();
    btnOpen->setEnabled(false);
    WaitForm->SetWaitText(RemovalWaitText(tree, nodes, permanently));
    // No Cancel: what is confirmed is carried out (a folder cut off halfway would be
    // neither where it was nor in the trash).
    WaitForm->ShowWait(true, false);
    disconnect(&m_removal, &RemovalJob::finished, this, nullptr);
    connect(&m_removal, &RemovalJob::finished, this,
        [this, permanently](const RemovalJobResult &result) { removalFinished(result, permanently); });
    m_removal.start(Ctrl->Scan(), nodes, permanently, readChangedAgain, scanOptions());
}

void TFormMain::removalFinished(const RemovalJobResult &result, bool permanently)
{
    WaitForm->ShowWait(false, false);
    btnOpen->setEnabled(true);
    ScanFiles->scanEdited();
    Ctrl->RemoveFromScan(result.removal.removedNodes());
    for (const auto &[folder, fresh] : result.rescans) {
        const NodeIndex now = Ctrl->Scan()->successor(folder);
        if (now != NoNode && fresh.tree && fresh.stop != ScanStop::TopUnreadable)
            Ctrl->ReplaceInScan(now, *fresh.tree);
    }
    SB->setText(
        RemovalSummary(result.removal, permanently) + QStringLiteral("; ") + scanFigures(*Ctrl->Scan()));
    QStringList problems;
    for (const RemovalOutcome &outcome : result.removal.outcomes) {
        if (outcome.status != RemovalStatus::Removed)
            problems << OutcomeText(outcome);
    }
    emit scanShown();
    if (!problems.isEmpty())
        report(QStringLiteral("Not everything could be removed:\n\n") + problems.join(QLatin1Char('\n')));
}

QString TFormMain::busyText() const
{
    return m_work.busyText();
}

void TFormMain::Refresh(QAbstractItemView *grid, bool whole)
{
    if (Actions)
        RunEntryCommand(
            *Actions->command(whole ? QStringLiteral("refresh-all") : QStringLiteral("refresh")), grid);
}

void TFormMain::RefreshEntry(NodeIndex node, bool whole)
{
    const CatalogTree &tree = *Ctrl->Scan();
    const NodeIndex chosen = whole || node == NoNode ? tree.top() : node;
    // The folder is read where the scan found it, never through what was put in its
    // place; when that is gone, the folder above it that still is.
    const FolderToRead target = FindFolderToRead(tree, chosen);
    if (target.folder == NoNode) {
        if (whole) {
            // Refresh All of a folder that is another now: a new scan of its path.
            WaitForm->SetWaitText(QStringLiteral("Loading info.."));
            ScanPath(tree.fullPathBytes(tree.top()));
        } else {
            SB->setText(QStringLiteral("Nothing was read again: %1").arg(target.problem));
        }
        return;
    }
    m_refreshing = target.folder;
    m_refreshNote = target.problem;
    btnOpen->setEnabled(false);
    WaitForm->SetWaitText(QStringLiteral("Reading %1 again").arg(EscapedPath(tree, target.folder)));
    WaitForm->ShowWait(true, true);
    m_scan.start(tree.fullPathBytes(target.folder), scanOptions(), target.open);
}

void TFormMain::refreshFinished(const ScanResult &result, double seconds)
{
    const NodeIndex folder = m_refreshing;
    m_refreshing = NoNode;
    const CatalogTree &tree = *Ctrl->Scan();
    const QString path = EscapedPath(tree, folder);
    if (!result.tree || (!result.complete() && result.stop != ScanStop::TopUnreadable)) {
        // A refresh that did not finish changes nothing.
        SB->setText(
            QStringLiteral("Refresh of %1 %2: nothing changed")
                .arg(path,
                    result.stop == ScanStop::Cancelled ? QStringLiteral("cancelled")
                                                       : QString::fromLatin1(ScanStopText(result.stop))));
        emit scanShown();
        return;
    }
    if (result.stop == ScanStop::TopUnreadable && (result.error == ENOENT || result.error == ENOTDIR)
        && folder != tree.top()) {
        ScanFiles->scanEdited();
        Ctrl->RemoveFromScan({folder});
        SB->setText(QStringLiteral("%1 no longer exists; ").arg(path) + scanFigures(*Ctrl->Scan()));
        emit scanShown();
        return;
    }
    ScanFiles->scanEdited();
    Ctrl->ReplaceInScan(folder, *result.tree);
    const QString note = std::exchange(m_refreshNote, QString());
    SB->setText((note.isEmpty() ? QString() : note + QStringLiteral("; "))
        + QStringLiteral("Refreshed %1 in %2 s; ").arg(path, QLocale().toString(seconds, 'f', 2))
        + scanFigures(*Ctrl->Scan()));
    emit scanShown();
}

void TFormMain::btnUpClick()
{
    Ctrl->GoUp();
}

void TFormMain::m1Click()
{
    TFormAbout about(this);
    about.exec();
}

void TFormMain::m2Click()
{
    if (!OpenHelp(this))
        SB->setText(QStringLiteral("The help page %1 is missing or could not be opened").arg(HelpFilePath()));
}

void TFormMain::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent *event)
{
    if (const QString busy = busyText(); !busy.isEmpty()) {
        event->ignore();
        SB->setText(busy + QStringLiteral(": the dropped folder is not scanned"));
        return;
    }
    // Several folders: the last one is scanned; files and vanished paths are skipped.
    QByteArray folder;
    for (const QUrl &url : event->mimeData()->urls()) {
        const QByteArray path = LocalPathBytes(url);
        if (!path.isEmpty() && FolderProblem(path).isEmpty())
            folder = NormaliseFolderBytes(path);
    }
    event->acceptProposedAction();
    if (folder.isEmpty()) {
        Ctrl->ResortAndShowTop();
        emit scanShown();
        return;
    }
    ScanPath(folder);
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    m_scan.cancel();
    // The next start opens where the user left the window (placeOnScreen).
    UserState::setValue(GeometryKey, normalGeometry());
    UserState::setValue(MaximizedKey, isMaximized());
    if (Ctrl) {
        // An export still writing is given up, and its file with it: the program ends
        // once this handler is done and leaves no half-written file behind.
        Ctrl->StopExport();
        try {
            Ctrl->SaveColumnLayout();
        } catch (const ConfigError &e) {
            report(e.message());
        }
    }
    event->accept();
}
