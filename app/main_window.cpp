#include "app/main_window.h"

#include "app/activity_view.h"
#include "app/startup_entry.h"
#include "kit/edit_field.h"
#include "kit/link_label.h"
#include "kit/tray_icon.h"
#include "platform/desktop/desktop_application.h"
#include "platform/desktop/x11_connection.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace pellora {

namespace {

constexpr int kPanelHeight = 57;
constexpr int kTitleWidth = 160;
constexpr int kTitleRightGap = 10;
// How long the first show may take to reach the screen before the window is minimised anyway.
constexpr int kExposeWaitMs = 20;
constexpr int kMaxExposeWaits = 100;
// How long the window manager may take to tell the frame of a window not yet shown.
constexpr int kFrameRequestMs = 500;

// The window's fonts, "MS Sans Serif" at 11 and 24 pixels, taken as the desktop's sans-serif face.
QFont SansFont(int pixelSize)
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

QString PortTip(uint16_t inUse)
{
    return QStringLiteral("The server listens on port %1. A port typed here (Enter) is used from the next start.")
        .arg(inUse);
}

} // namespace

MainWindow::MainWindow(DesktopApplication& application, NotificationArea& area, X11Connection* x11,
                       const std::string& executablePath, std::ostream& errors, const LaunchSettings& launch)
    : application_(application),
      x11_(x11),
      errors_(errors),
      startArguments_(launch.startArguments),
      core_(launch.dataFolder, executablePath, *this, errors)
{
    BuildControls();

    // The tray icon as stored with the window: shown from the start, restoring the window on a click.
    tray_ = new TrayIcon(area, this, /*loadingDesign=*/true);
    tray_->SetIcon(QIcon(QStringLiteral(":/pellora/tray.png")));
    tray_->SetVisible(true);
    tray_->onClick = [this](QObject*) { TrayIconClick(); };
    tray_->Loaded();

    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &MainWindow::Timer1Timer);
    timer_.start();

    // The frame the window manager will put around the window: the stored rectangle includes it.
    if (x11_ != nullptr && x11_->Ok())
        extents_ = RequestFrameExtents(*x11_, static_cast<uint32_t>(winId()), kFrameRequestMs);
    extentsBeforeShow_ = extents_.has_value();
    const FrameExtents frame = Extents();
    bounds_ = {kDefaultLeft, kDefaultTop, kClientWidth + frame.left + frame.right,
               kClientHeight + frame.top + frame.bottom};
}

MainWindow::~MainWindow()
{
    timer_.stop();
}

void MainWindow::BuildControls()
{
    setWindowTitle(QStringLiteral("Pellora"));
    setFont(SansFont(11));
    resize(kClientWidth, kClientHeight);

    panel_ = new QFrame(this);
    panel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel_->setLineWidth(1);
    panel_->setGeometry(0, 0, kClientWidth, kPanelHeight);

    startCheck_ = new QCheckBox(QStringLiteral("Start On Windows Startup"), panel_);
    // The box's 153 pixels fit its caption in "MS Sans Serif"; the desktop's sans-serif is wider.
    const QSize checkHint = startCheck_->sizeHint();
    startCheck_->setGeometry(8, 32, std::max(153, checkHint.width()), std::max(17, checkHint.height()));

    portField_ = new EditField(this, panel_);
    portField_->setGeometry(80, 8, 80, 21);
    portField_->SetEditMode(mNumEdit);
    portField_->SetColor(clWhite);
    portField_->SetColorOut(clWhite);
    portField_->SetColorIn(clLime);
    portField_->SetColorMouse(clYellow);
    portField_->SetFontMouseOver({SansFont(11), clWindowText});
    portField_->SetFontEditing({SansFont(11), clWindowText});
    portField_->SetText(QString::number(AppCore::kDefaultPort));
    portField_->Loaded();

    portLabel_ = new LinkLabel(panel_);
    portLabel_->setText(QStringLiteral("Service Port:"));
    portLabel_->setFont(SansFont(11));
    portLabel_->setGeometry(8, 8, 61, 13);
    portLabel_->adjustSize(); // a label sizes itself to its caption
    portLabel_->SetShadow(false);
    portLabel_->SetFontShadow({SansFont(11), clGray});
    portLabel_->SetLinkedTo(portField_);

    titleLabel_ = new LinkLabel(panel_);
    titleLabel_->setText(QStringLiteral("Pellora"));
    titleLabel_->setFont(SansFont(24));
    titleLabel_->setGeometry(232, 10, kTitleWidth, 29);
    titleLabel_->SetShadow(true);
    titleLabel_->SetShadowOffset(-2);
    titleLabel_->SetFontShadow({SansFont(24), clGray});

    view_ = new ActivityView(this);
    view_->setGeometry(0, kPanelHeight, kClientWidth, kClientHeight - kPanelHeight);

    // The view first, then the panel's check box and port field.
    setTabOrder(view_, startCheck_);
    setTabOrder(startCheck_, portField_);
    view_->setFocus();

    connect(startCheck_, &QCheckBox::toggled, this, &MainWindow::CheckBox1Click);
    portField_->onExit = [this](QObject*) { PortEdited(); };
    portField_->onKeyPress = [this](QObject*, char& key) {
        if (key == '\r') PortEdited();
    };
}

void MainWindow::Start()
{
    core_.Start();
    fieldPort_ = core_.Port();
    portField_->SetText(QString::number(fieldPort_));
    portField_->setToolTip(PortTip(core_.Port()));
}

void MainWindow::PortEdited()
{
    try {
        bool ok = false;
        const int port = portField_->Text().toInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            // No port: the field shows again the one it stood for.
            portField_->SetText(QString::number(fieldPort_));
            return;
        }
        if (port == fieldPort_) return;
        fieldPort_ = static_cast<uint16_t>(port);
        core_.SetNextPort(fieldPort_);
    } catch (const std::exception& error) {
        ShowError(error.what());
    }
}

void MainWindow::Timer1Timer()
{
    try {
        core_.Tick();
        if (ActivityLog* log = core_.Log()) {
            while (log->LineCount() > 0) view_->AppendLine(log->TakeLine());
        }
        view_->KeepNewestRows(kMaxRows);
    } catch (const std::exception& error) {
        ShowError(error.what());
    } catch (...) {
        ShowError("unknown error");
    }
}

void MainWindow::TrayIconClick()
{
    try {
        application_.Restore();
        application_.BringToFront();
    } catch (const std::exception& error) {
        ShowError(error.what());
    }
}

void MainWindow::CheckBox1Click(bool checked)
{
    try {
        ApplyStartupEntryWithUserFallback(checked, startArguments_);
    } catch (const std::exception& error) {
        // Set by start-up: the core reports it with its step. Set by the user: reported here.
        if (settingCheck_)
            checkError_ = std::current_exception();
        else
            ShowError(error.what());
    }
}

bool MainWindow::StartOnWindows() const
{
    return startCheck_->isChecked();
}

void MainWindow::SetStartOnWindows(bool checked)
{
    settingCheck_ = true;
    checkError_ = nullptr;
    startCheck_->setChecked(checked); // a change runs CheckBox1Click
    settingCheck_ = false;
    if (checkError_) std::rethrow_exception(std::exchange(checkError_, nullptr));
}

FrameExtents MainWindow::Extents() const
{
    return extents_.value_or(FrameExtents{});
}

WindowRect MainWindow::WindowBounds() const
{
    if (!placed_) return bounds_;
    // A maximised window keeps the place it comes back to.
    const QRect client = isMaximized() ? normalGeometry() : geometry();
    const FrameExtents frame = Extents();
    return {client.x() - frame.left, client.y() - frame.top, client.width() + frame.left + frame.right,
            client.height() + frame.top + frame.bottom};
}

void MainWindow::SetWindowBounds(const WindowRect& bounds)
{
    if (!placed_)
        bounds_ = bounds;
    else
        ApplyOuterRect(bounds);
}

void MainWindow::ApplyOuterRect(const WindowRect& bounds)
{
    const FrameExtents frame = Extents();
    setGeometry(bounds.left + frame.left, bounds.top + frame.top, std::max(1, bounds.width - frame.left - frame.right),
                std::max(1, bounds.height - frame.top - frame.bottom));
}

WindowRect MainWindow::FirstPlace() const
{
    WindowRect place = bounds_;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) return place;
    const auto centreOn = [&place](const QRect& area) {
        place.left = std::max(area.x(), area.x() + area.width() / 2 - place.width / 2);
        place.top = std::max(area.y(), area.y() + area.height() / 2 - place.height / 2);
    };
    if (!core_.SettingsFileRead()) {
        // The whole desktop, every screen together.
        centreOn(primary->virtualGeometry());
        return place;
    }
    const QRect outer(place.left, place.top, std::max(1, place.width), std::max(1, place.height));
    const QList<QScreen*> screens = QGuiApplication::screens();
    const bool onAScreen = std::any_of(screens.begin(), screens.end(),
                                       [&](QScreen* screen) { return screen->geometry().intersects(outer); });
    if (!onAScreen) centreOn(primary->geometry());
    return place;
}

void MainWindow::ShowFirstTime()
{
    firstPlace_ = FirstPlace();
    ApplyOuterRect(firstPlace_);
    placed_ = true;
    show();
    exposeWaits_ = 0;
    QTimer::singleShot(0, this, &MainWindow::MinimizeAfterFirstShow);
}

void MainWindow::MinimizeAfterFirstShow()
{
    if (shutDown_) return;
    // The window manager decides when the window reaches the screen; wait for that, within reason.
    QWindow* handle = windowHandle();
    if ((handle == nullptr || !handle->isExposed()) && ++exposeWaits_ < kMaxExposeWaits) {
        QTimer::singleShot(kExposeWaitMs, this, &MainWindow::MinimizeAfterFirstShow);
        return;
    }
    try {
        if (!extentsBeforeShow_ && x11_ != nullptr && x11_->Ok()) {
            // The manager told the frame only now that it has framed the window: place it again.
            const std::optional<FrameExtents> frame = ReadFrameExtents(*x11_, static_cast<uint32_t>(winId()));
            if (frame && *frame != Extents()) {
                extents_ = frame;
                ApplyOuterRect(firstPlace_);
            }
        }
        application_.Minimize();
    } catch (const std::exception& error) {
        ShowError(error.what());
    }
}

void MainWindow::ShowError(const std::string& text)
{
    errors_ << "pellora: " << text << std::endl;
    // One box at a time: an error that comes back every second must not pile boxes up.
    if (closing_ || errorBox_) return;
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Pellora"), QString::fromStdString(text),
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    errorBox_ = box;
    box->show();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!shutDown_) {
        // The destruction handler: from here on errors go to standard error only.
        closing_ = true;
        timer_.stop();
        if (errorBox_) errorBox_->close();
        exitStatus_ = core_.Stop() ? 0 : 1;
        shutDown_ = true;
    }
    event->accept();
    // Queued, so that it also ends a loop that has not started yet.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    panel_->setGeometry(0, 0, width(), kPanelHeight);
    titleLabel_->move(width() - kTitleRightGap - kTitleWidth, titleLabel_->y());
    view_->setGeometry(0, kPanelHeight, width(), std::max(0, height() - kPanelHeight));
}

} // namespace pellora
