// The main window's commands: closing, the data and setting files, the run
// commands, disconnecting, the options, and what the device and link report.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "aboutdialog.h"
#include "alert.h"
#include "checkstartdialog.h"
#include "commonconstants.h"
#include "datamanager.h"
#include "detectorsetting.h"
#include "camera.h"
#include "filemanager.h"
#include "helpmapper.h"
#include "imagelabel.h"
#include "kalvetor.h"
#include "korvalindb.h"
#include "meltplot.h"
#include "messagehandler.h"
#include "messageproxy.h"
#include "ovencal.h"
#include "serialconnection.h"
#include "settingdelegate.h"
#include "settingdialog.h"
#include "settingmodel.h"
#include "settingkeys.h"
#include "settings.h"
#include "temperatureplot.h"
#include "terminalwidget.h"
#include "thermometer.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {

// A halted run takes the instrument's state change and its results (at most
// the data manager's results time-out) before its file is handed over.
const int HandOverMarginMs = 10000;
// The hand-over waits check their condition every 50 ms.
const int HandOverPollMs = 50;

} // namespace

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A close while an earlier one asks or waits is that close's to finish.
    if (closing) {
        event->ignore();
        return;
    }
    // Once closing is set, a second close during the question or the wait is ignored, not stacked.
    const RunActivity activity = runActivity();
    if (activity != RunActivity::None) {
        closing = true;
        // The question and the wait below run nested event loops, in which the window may be
        // deleted; the guard is checked after each one.
        QPointer<MainWindow> self(this);
        if (activity == RunActivity::Melting) {
            QMessageBox box(QMessageBox::Warning, tr("Exit"),
                            tr("A measurement is still in progress. Do you want to %1 and exit the program?")
                                .arg(databaseMode ? tr("stop the run") : tr("discard the measurement")),
                            QMessageBox::Ok | QMessageBox::Cancel, this);
            box.button(QMessageBox::Ok)->setText(tr("Exit"));
            box.button(QMessageBox::Cancel)->setText(tr("Cancel"));
            box.setDefaultButton(QMessageBox::Cancel);
            box.setEscapeButton(QMessageBox::Cancel);
            const int answer = box.exec();
            if (!self)
                return;
            // Cancel or Escape clears closing, so a later close asks again.
            if (answer != QMessageBox::Ok) {
                closing = false;
                event->ignore();
                return;
            }
            // Stand-alone the user chose to discard the run: nothing is sent.
            if (databaseMode && runActivity() == RunActivity::Melting)
                m_device->requestState(MpaState::CoolingDown);
        }
        // The run's file is handed over (stored, or saved) before the window
        // goes; a discarded stand-alone run is not waited for.
        if ((databaseMode || activity == RunActivity::CollectingResults) && !awaitRunHandOver())
            return;
    }

    // Only once any run has been handed over are the settings and geometry saved and the device
    // and database let go.
    Settings::save();
    saveGeometry();
    m_device->disconnect();
    if (db) {
        // The sign-out runs before db->disconnect(), while the connection is still open.
        signOut(QString::fromLatin1(ExitApplication));
        db->disconnect();
    }
    event->accept();
}

// Melting is tested first, so a run that is both acquiring and awaiting results reads as Melting.
MainWindow::RunActivity MainWindow::runActivity() const
{
    // The device reads as disconnected for a moment while its poll waits for
    // the link; the run records all the same.
    if (m_device->state() == MpaState::Melting || m_dataManager->acquisitionState == DataManager::Acquiring)
        return RunActivity::Melting;
    if (m_dataManager->isAwaitingResults() || m_fileManager->isRecording())
        return RunActivity::CollectingResults;
    return RunActivity::None;
}

// Only CollectingResults is refused here; callers that must also stop a melting run check that
// themselves.
bool MainWindow::refuseWhileCollectingResults()
{
    if (runActivity() != RunActivity::CollectingResults)
        return false;
    QMessageBox::warning(this, CommonConstants::warningTitle(), FileManager::resultsAwaitedText());
    return true;
}

// Returns true at once when nothing is busy. Otherwise a nested loop checks busy every 50 ms and
// ends when it clears, when boundMs elapses, or when the window is destroyed; a negative boundMs
// sets no limit. The result says only whether the window still exists, not whether busy cleared,
// so callers recheck. busy is captured by reference, which holds because the loop ends before this
// function returns.
bool MainWindow::waitWhile(const std::function<bool()>& busy, int boundMs)
{
    if (!busy())
        return true;
    QPointer<MainWindow> self(this);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(HandOverPollMs);
    connect(&poll, &QTimer::timeout, this, [&busy, &loop] {
        if (!busy())
            loop.quit();
    });
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    // If the window goes during the wait, the loop quits and the guard reads null.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    poll.start();
    if (boundMs >= 0)
        bound.start(boundMs);
    loop.exec();
    return self;
}

// The limit is the results time-out plus ten seconds; with a 30000 ms time-out the wait lasts at
// most 40000 ms. False comes only from a destroyed window; a run still busy at the limit is logged
// and the close goes on.
bool MainWindow::awaitRunHandOver()
{
    // Only boxes that appear during the hand-over are waited for below.
    const QList<QMessageBox*> shownBefore = findChildren<QMessageBox*>();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool stayed = waitWhile([this] { return runActivity() != RunActivity::None; },
                                  m_dataManager->resultsTimeout() + HandOverMarginMs);
    QApplication::restoreOverrideCursor();
    if (!stayed)
        return false;
    if (runActivity() != RunActivity::None) {
        const QString kept = m_fileManager->tempFilePath();
        qWarning().noquote() << "The run was not handed over in time; its file is kept in"
                             << (kept.isEmpty() ? tr("(none)") : QDir::toNativeSeparators(kept));
        return true;
    }
    // What the hand-over said (a run that could not be stored, and where its
    // file is kept) is read before the caller closes the window or signs
    // out, which would take the boxes with them.
    QCoreApplication::processEvents();
    // Guarded pointers read null when a box is deleted on closing, so the check never touches a
    // freed box.
    QList<QPointer<QMessageBox>> said;
    for (QMessageBox* box : findChildren<QMessageBox*>()) {
        if (box->isVisible() && !shownBefore.contains(box))
            said << box;
    }
    // No limit: the caller waits until the user has dismissed every box the hand-over raised.
    return waitWhile([&said] {
        return std::any_of(said.begin(), said.end(), [](const QPointer<QMessageBox>& box) {
            return box && box->isVisible();
        });
    }, -1);
}

// With the link still ready after the poll update, nothing is reset; only without a link are the
// picture, the thermometer and the instrument made new.
void MainWindow::newMeasurement()
{
    if (refuseWhileCollectingResults() || !m_fileManager->maybeSaveMeasurement())
        return;
    m_device->updatePolling();
    if (m_device->link()->isReady())
        return;
    imageLabel->showLogo();
    thermometer->setTemperature(0.0);
    newInstrument();
}

// Starts in the saved data directory; an empty name means the user cancelled.
QString MainWindow::askForDataFile(const QString& title)
{
    return QFileDialog::getOpenFileName(this, title,
                                        Settings::value(QLatin1String(SettingKeys::DataSaveDirectory)).toString(),
                                        tr("KLV data files (*.KLV *.KL2)"));
}

// The file name and the viewing state change only when the file opened.
bool MainWindow::openDataFile(const QString& name, const QString& failureText)
{
    const MsgCode code = m_fileManager->openDataFile(name);
    if (code != MsgCode::Success) {
        showErrorMessage(code, failureText);
        return false;
    }
    fileName = name;
    m_device->setViewingState(false);
    return true;
}

void MainWindow::openFile()
{
    if (refuseWhileCollectingResults() || !m_fileManager->maybeSaveMeasurement())
        return;
    const QString name = askForDataFile(tr("Open Korvalin data file"));
    if (!name.isEmpty())
        openDataFile(name, tr("Korvalin data file opening error"));
}

// Opens the name already held in fileName; unlike openFile, a run awaiting results is not refused
// here.
void MainWindow::openFileFromArgument()
{
    if (m_fileManager->maybeSaveMeasurement())
        openDataFile(fileName, tr("KLV file opening from argument error"));
}

void MainWindow::loadConfig()
{
    if (refuseWhileCollectingResults() || !m_fileManager->maybeSaveMeasurement())
        return;
    const QString name = askForDataFile(tr("Open Korvalin setting file"));
    if (name.isEmpty())
        return;
    const MsgCode code = m_fileManager->loadSettingFile(name);
    if (code != MsgCode::Success)
        showErrorMessage(code, tr("Korvalin setting file opening error"));
}

// The dialog is shown at screen resolution, and the report is printed at 300 dpi.
void MainWindow::print()
{
    QPrinter printer(QPrinter::ScreenResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    printer.setResolution(300);
    printer.setCreator(QCoreApplication::applicationName());
    m_fileManager->printReport(&printer);
}

// A separate copy is started with one empty argument; this window stays open.
void MainWindow::startNewApp()
{
    // The program's own file, not the first argument: that may be relative.
    QProcess::startDetached(QCoreApplication::applicationFilePath(), { QString() });
}

void MainWindow::openLogFile()
{
    showLogFile(this);
}

// Every bit of neededFlags must be held: with neededFlags A|B and flags holding only A, (flags &
// neededFlags) is A and nothing is requested.
void MainWindow::requestRunState(MpaState state, int neededFlags)
{
    if ((flags & neededFlags) != neededFlags)
        return;
    m_device->requestState(state);
}

// Melting is requested only when the start check is accepted.
void MainWindow::startRun()
{
    if (!(flags & OperateFlag))
        return;
    CheckStartDialog check(m_device, this);
    if (check.exec() == QDialog::Accepted)
        m_device->requestState(MpaState::Melting);
}

// With bQuit set, neither a melting run nor awaited results stop the disconnect. The link is told
// to disconnect after the poll update whether or not it was ready.
void MainWindow::disconnectInstrument(bool bQuit)
{
    MessageProxy* const link = m_device->link();
    if (link->isReady()) {
        if (!bQuit && runActivity() == RunActivity::Melting) {
            QMessageBox::warning(this, tr("Disconnect"), tr("Halt the measurement before disconnecting."),
                                 QMessageBox::Ok);
            return;
        }
        // The results of a stopped run come over the link.
        if (!bQuit && refuseWhileCollectingResults())
            return;
        link->disconnectFromInstrument();
    }
    m_device->updatePolling();
    link->disconnectFromInstrument();
    imageLabel->showLogo();
    thermometer->reset();
}

// Plots and database date and time formats are refreshed only when the options are accepted.
void MainWindow::openOptions()
{
    SettingDialog dialog(settingModel, settingDelegate, this);
    HelpMapper::installHelpFilter(&dialog, HelpMapper::HelpId::OptionsDialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    meltPlot->reload();
    temperaturePlot->reload();
    if (db) {
        db->setDateFormat(Settings::dateFormat(QLocale::ShortFormat), Settings::dateFormat(QLocale::LongFormat));
        db->setTimeFormat(Settings::timeFormat(QLocale::ShortFormat), Settings::timeFormat(QLocale::LongFormat));
    }
}

void MainWindow::onMpaStateChanged(MpaState state)
{
    showState(state);
}

// The box is window-modal but not blocking; its answer reaches doneButtonHandler through finished,
// and it deletes itself on close.
void MainWindow::onConnectedDuringMelting()
{
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Halt now?"),
                                tr("The instrument is connected during melting.\nThis measurement will not be saved.\n"
                                   " Do you want to halt now?"),
                                QMessageBox::Yes | QMessageBox::No, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::finished, this, &MainWindow::doneButtonHandler);
    box->show();
}

// Any answer but Yes, Escape included, leaves the run melting and shows that state again.
void MainWindow::doneButtonHandler(int r)
{
    if (r == QMessageBox::Yes)
        m_device->requestState(MpaState::CoolingDown);
    else
        showState(MpaState::Melting);
}

// The text is the numeric code, a colon and the detail, as in "3 : detail".
void MainWindow::showErrorMessage(MsgCode code, const QString& detail)
{
    // Device errors come while the link delivers a reply: the box waits for
    // the delivery to end.
    Alert::post(this, QMessageBox::Warning, CommonConstants::errorTitle(),
                QStringLiteral("%1 : %2").arg(QString::number(int(code)), detail));
}

// Only repeated time-outs and refused commands are shown; every other link code is ignored here.
void MainWindow::onLinkError(MsgCode code, const QString& detail)
{
    switch (code) {
    case MsgCode::MultipleTimeouts:
        Alert::post(this, QMessageBox::Warning, tr("Communication Error"),
                    QStringLiteral(" Error %1  %2").arg(QString::number(int(code)), detail));
        break;
    case MsgCode::CommandRefused:
        // A refused command is a fault of the program: the user should know.
        showErrorMessage(code, detail);
        break;
    default:
        break;
    }
}

// Without a link nothing is checked. Stand-alone, the user's setting can turn the notice off; in
// database mode it always shows. The calibration counts as expired from its expiry day on, since
// only an earlier day returns.
void MainWindow::notifyExpiredCal()
{
    if (!m_device->link()->isReady())
        return;
    const QString key = QLatin1String(SettingKeys::NotifyExpiredTempCal);
    if (!databaseMode && !Settings::value(key).toBool())
        return;
    const QDate expiry = Korvalindb::toQDate(m_device->ovenCal()->getCalExpiredDate());
    if (currentDateTime().date() < expiry)
        return;
    const QString title = tr("Calibration Expires");
    const QString text = tr("The temperature calibration has expired.");
    if (databaseMode) {
        Alert::warning(this, title, text);
        return;
    }
    Alert::warningWithCheckBox(this, title, text, QString(), tr("Do not show this message again."), Qt::Unchecked,
                               [key](QMessageBox* box) {
                                   // The setting is cleared only when the box was closed with its
                                   // check box ticked.
                                   if (box->checkBox() && box->checkBox()->isChecked())
                                       Settings::setValue(key, false);
                               });
}

// Frames without a size are dropped. Colour pixels are used when present, otherwise the grey ones;
// either array must hold at least width × height entries or the frame is dropped. The QImage wraps
// the packet's buffer without copying it.
void MainWindow::onNewImageAvailable(ImageStruct* imagePacket)
{
    if (!imagePacket || imagePacket->width <= 0 || imagePacket->height <= 0)
        return;
    const int width = imagePacket->width;
    const int height = imagePacket->height;
    // The picture is drawn on the frame's own pixels, which must cover it.
    QImage image;
    if (!imagePacket->rgb.isEmpty()) {
        if (imagePacket->rgb.size() < width * height)
            return;
        image = QImage(reinterpret_cast<uchar*>(imagePacket->rgb.data()), width, height, width * 4,
                       QImage::Format_ARGB32);
    } else {
        if (imagePacket->pixels.size() < width * height)
            return;
        image = QImage(reinterpret_cast<uchar*>(imagePacket->pixels.data()), width, height, width,
                       QImage::Format_Grayscale8);
    }
    // While viewing stored data the lines come from the data manager's areas, otherwise from the
    // camera's current detector settings.
    if (detectorLinesShown) {
        QPainter painter(&image);
        painter.setPen(Settings::value(QLatin1String(SettingKeys::DetectorLineColor)).value<QColor>());
        const MpaState state = m_device->state();
        if (state == MpaState::ViewingSavedData || state == MpaState::ViewingNewData)
            m_dataManager->drawDetectorRects(&painter);
        else
            m_device->camera()->detectorSetting()->drawDetectorRects(painter);
    }
    imageLabel->setImage(image);
    thermometer->setTemperature(imagePacket->temperature);
}

void MainWindow::onFileDataAvailable()
{
    thermometer->setLowTemperature(m_dataManager->parameters.initialTemperature);
    thermometer->setHighTemperature(m_dataManager->parameters.finalTemperature);
}

// Only the INIT and FINT replies set the thermometer's range; a reply that does not parse gives
// 0.0.
void MainWindow::onQueryValueChanged(const QByteArray& cmd, int index, const QByteArray& reply)
{
    Q_UNUSED(index)
    if (cmd == "INIT")
        thermometer->setLowTemperature(reply.toDouble());
    else if (cmd == "FINT")
        thermometer->setHighTemperature(reply.toDouble());
}

void MainWindow::aboutDialog()
{
    AboutDialog dialog(QStringLiteral("%1 %2").arg(QLatin1String(CommonConstants::MakerName),
                                                   QLatin1String(CommonConstants::ProductName)),
                       QLatin1String(CommonConstants::ProductVersion), databaseMode, this);
    dialog.exec();
}

// While viewing stored data, the image is asked for again (-1) so the lines appear or vanish at
// once; live frames change with the next frame.
void MainWindow::showDetectorLines()
{
    detectorLinesShown = !detectorLinesShown;
    ui->actionShowDetectorLines->setText(detectorLinesShown ? tr("Hide Detector Lines") : tr("Show Detector Lines"));
    const MpaState state = m_device->state();
    if (state == MpaState::ViewingSavedData || state == MpaState::ViewingNewData)
        m_fileManager->onImageDataRequested(-1);
}

// The new terminal gets no parent of its own; the tab widget takes it, and it is selected as the
// tab at index 2.
void MainWindow::toggleTerminal(bool checked)
{
    if (checked) {
        terminal = new TerminalWidget(m_device->link());
        ui->controlTabWidget->addTab(terminal, tr("Terminal"));
        ui->controlTabWidget->setCurrentIndex(2);
    } else if (terminal) {
        // The removed terminal goes with its tab; the next one starts afresh.
        ui->controlTabWidget->removeTab(ui->controlTabWidget->indexOf(terminal));
        terminal->deleteLater();
    }
}
