// admindriver: signs in to the management tool's own window for a machine
// without a user at the screen, and leaves a picture of each of its pages.
// It signs in as the user named by KORVALIN_PG_ADMINLOGIN and
// KORVALIN_PG_ADMINPASSWORD (the throw-away server's first administrator),
// gives that user a new password of its own making when the first sign-in
// asks for one (never shown), opens the pages one by one, grabs the window
// and prints where the pictures are. It always ends: after its time-out it
// gives up whatever box is open.
#include "demodriver.h"
#include "korvalindb.h"
#include "mainwindow.h"
#include "messagehandler.h"
#include "passwordchangedialog.h"
#include "signinexdialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>

namespace {

// The sidebar's page buttons and the pictures of their pages.
struct Page
{
    const char* button;
    const char* picture;
};
const Page Pages[] = {
    { "usersButton", "admin-users.png" },
    { "systemButton", "admin-system.png" },
    { "auditButton", "admin-audit.png" },
    { "maintenanceButton", "admin-maintenance.png" },
};
// Ticks of 100 ms between opening a page and its picture: the page reads
// the database first.
const int TicksPerPage = 15;

// Letters and digits, with one of each kind the strongest rule asks for.
QString madePassword()
{
    const QString letters = QStringLiteral("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString password = QStringLiteral("Kv7.");
    for (int i = 0; i < 16; ++i)
        password += letters.at(QRandomGenerator::system()->bounded(letters.size()));
    return password;
}

void fill(QWidget* dialog, const char* field, const QString& text)
{
    if (auto* edit = dialog->findChild<QLineEdit*>(QLatin1String(field)))
        edit->setText(text);
}

void pressLater(QWidget* dialog, const char* button)
{
    if (auto* push = dialog->findChild<QPushButton*>(QLatin1String(button)))
        QTimer::singleShot(0, push, &QPushButton::click);
}

class AdminDriver : public DemoDriver
{
public:
    AdminDriver(MainWindow* window, const QDir& output, int timeoutSeconds, const QString& login,
                const QString& password)
        : DemoDriver(QStringLiteral("admindriver"), window, output, timeoutSeconds),
          window(window),
          login(login),
          password(password)
    {
    }

private:
    void step() override
    {
        QWidget* const modal = QApplication::activeModalWidget();
        if (!signedIn()) {
            answerSignIn(modal);
            return;
        }
        if (modal)
            return;
        if (page == int(std::size(Pages))) {
            out() << "Pictures of the signed-in tool's pages:" << Qt::endl;
            for (const QString& picture : qAsConst(pictures))
                out() << "  " << picture << Qt::endl;
            out() << "Log: " << logFilePath() << Qt::endl;
            finish(0);
            return;
        }
        if (ticks == 0) {
            auto* button = window->findChild<QToolButton*>(QLatin1String(Pages[page].button));
            if (!button || !button->isEnabled()) {
                say(QStringLiteral("%1 is not enabled: no picture").arg(QLatin1String(Pages[page].button)));
                ++page;
                return;
            }
            QTimer::singleShot(0, button, &QToolButton::click);
        }
        if (++ticks < TicksPerPage)
            return;
        pictures << grab(QLatin1String(Pages[page].picture));
        ticks = 0;
        ++page;
    }

    QString stageName() const override
    {
        if (!signedIn())
            return QStringLiteral("signing in");
        return QStringLiteral("at page %1 of %2").arg(page + 1).arg(int(std::size(Pages)));
    }

    bool signedIn() const { return !window->database()->currentLoginName().isEmpty() && !signInOpen(); }

    static bool signInOpen()
    {
        return qobject_cast<SigninExDialog*>(QApplication::activeModalWidget())
               || qobject_cast<PasswordChangeDialog*>(QApplication::activeModalWidget());
    }

    // Each dialog is answered once; a refusal shows a box and the time-out
    // tells.
    void answerSignIn(QWidget* modal)
    {
        if (qobject_cast<SigninExDialog*>(modal) && !signInAnswered) {
            signInAnswered = true;
            say(QStringLiteral("signing in as ") + login);
            fill(modal, "usernameEdit", login);
            fill(modal, "pwdEdit", password);
            pressLater(modal, "okButton");
        } else if (qobject_cast<PasswordChangeDialog*>(modal) && !changeAnswered) {
            changeAnswered = true;
            say(QStringLiteral("giving the user a new password of its own making, as the first sign-in asks"));
            const QString renewed = madePassword();
            fill(modal, "newPwdEdit", renewed);
            fill(modal, "confirmPwdEdit", renewed);
            pressLater(modal, "okButton");
        }
    }

    MainWindow* const window;
    const QString login;
    const QString password;
    bool signInAnswered = false;
    bool changeAnswered = false;
    int page = 0;
    int ticks = 0;
    QStringList pictures;
};

} // namespace

int main(int argc, char** argv)
{
    setLogFileStem(QStringLiteral("kvadmin"));
    qInstallMessageHandler(messageHandler);
    QApplication app(argc, argv);

    DemoDriver::Options options;
    if (!DemoDriver::readOptions(
            app, QStringLiteral("admindriver"),
            QStringLiteral(
                "Signs in to the Korvalin management tool's window as KORVALIN_PG_ADMINLOGIN with\n"
                "KORVALIN_PG_ADMINPASSWORD (a new password of its own making replaces a temporary one)\n"
                "on the server its settings name, and leaves a picture of each page in the output\n"
                "folder. Boxes with one button are pressed. Exit code 0 when done, 1 when it gave up,\n"
                "2 for wrong arguments."),
            120, &options))
        return 2;
    const QString login = qEnvironmentVariable("KORVALIN_PG_ADMINLOGIN");
    const QString password = qEnvironmentVariable("KORVALIN_PG_ADMINPASSWORD");
    if (login.isEmpty() || password.isEmpty()) {
        DemoDriver::out() << "admindriver: KORVALIN_PG_ADMINLOGIN and KORVALIN_PG_ADMINPASSWORD are required"
                          << Qt::endl;
        return 2;
    }

    // As the tool starts: it ends only by its window's exit path.
    QApplication::setQuitOnLastWindowClosed(false);
    MainWindow window;
    QApplication::setStyle(QStringLiteral("fusion"));
    app.installEventFilter(&window);
    window.show();
    AdminDriver driver(&window, options.output, options.timeoutSeconds, login, password);
    app.exec();
    return driver.result();
}
