/*
 * Shows the users list through a filtering proxy beside an editor for the current row, and swaps
 * in a second editor while a user is being added. A change of current row loads that user into the
 * editor. Saving in the editor reloads the list and makes the saved login current again. Adding or
 * cancelling a new user hides that editor and reloads the list. updateConnectionState and
 * closeConnection decide whether the page is enabled and filled.
 */
#include "userspanel.h"
#include "ui_userspanel.h"

#include "adminhelp.h"
#include "commonconstants.h"
#include "helpmapper.h"
#include "korvalindb.h"
#include "userdatamodel.h"
#include "userdataproxymodel.h"
#include "userinfopanel.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>

UsersPanel::UsersPanel(Korvalindb* db, QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::UsersPanel)
    , db(db)
    , model(new UserDataModel(db, this))
    , proxyModel(new UserDataProxyModel(this))
{
    ui->setupUi(this);

    addNewUserAction = new QAction(QIcon(QStringLiteral(":/images/add-user-darkgray.png")), tr("Add New User..."), this);
    addNewUserAction->setToolTip(tr("Add a new user with empty attributes"));
    copyFromUserAction =
        new QAction(QIcon(QStringLiteral(":/images/duplicate-user-darkgray.png")), tr("Copy From User..."), this);
    copyFromUserAction->setToolTip(tr("Copy attributes from the selected user"));
    connect(addNewUserAction, &QAction::triggered, this, &UsersPanel::addUser);
    connect(copyFromUserAction, &QAction::triggered, this, &UsersPanel::duplicateUser);
    auto* menu = new QMenu(this);
    menu->setToolTipsVisible(true);
    menu->addAction(addNewUserAction);
    menu->addAction(copyFromUserAction);
    ui->addUserButton->setMenu(menu);
    // A plain click on the button only opens the menu, so both ways of adding a user sit one click
    // away.
    connect(ui->addUserButton, &QToolButton::clicked, ui->addUserButton, &QToolButton::showMenu);

    proxyModel->setSourceModel(model);
    ui->listView->setModel(proxyModel);

    userInfoPanel = new UserInfoPanel(db, UserInfoPanel::ExistingUser);
    ui->splitter->addWidget(userInfoPanel);

    // setModel gives the view a new selection model, so this connection has to come after the view
    // gets its model.
    connect(ui->listView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &UsersPanel::onRowChanged);
    // After Apply the list is reloaded, so it matches what was saved, and the same login becomes
    // current again.
    connect(userInfoPanel, &UserInfoPanel::userUpdated, this, &UsersPanel::showUserInfo);

    updateConnectionState();

    HelpMapper::registerWidget(ui->listView, AdminHelp::HelpId::UserPanel);
    HelpMapper::registerWidget(userInfoPanel, AdminHelp::HelpId::UserPanel);
}

UsersPanel::~UsersPanel()
{
    delete ui;
}

void UsersPanel::closeConnection()
{
    model->clear();
    userInfoPanel->clearForm();
    // An addition in progress is abandoned: its editor is emptied and hidden and the list's editor
    // returns, as in endAddition but without a reload.
    if (newUserInfoPanel) {
        newUserInfoPanel->clearForm();
        newUserInfoPanel->hide();
        userInfoPanel->show();
        ui->listView->setEnabled(true);
    }
    setEnabled(false);
}

void UsersPanel::updateConnectionState()
{
    if (db->isOpen()) {
        setEnabled(true);
        ui->listView->setFocus(Qt::OtherFocusReason);
    } else {
        closeConnection();
    }
    model->load();
    // Making the first row current fires onRowChanged, so the editor shows that user; an empty
    // list leaves the editor as it was.
    if (proxyModel->rowCount() > 0)
        ui->listView->setCurrentIndex(proxyModel->index(0, 0));
}

void UsersPanel::checkConnection()
{
    if (!db->isAlive())
        closeConnection();
}

void UsersPanel::selectUser(const QString& loginName)
{
    // Compares against the first column's display text in proxy order, so a login hidden by the
    // search filter is not found and the first visible row is taken instead.
    for (int row = 0; row < proxyModel->rowCount(); ++row) {
        const QModelIndex index = proxyModel->index(row, 0);
        if (index.data().toString() == loginName) {
            ui->listView->setCurrentIndex(index);
            return;
        }
    }
    if (proxyModel->rowCount() > 0)
        ui->listView->setCurrentIndex(proxyModel->index(0, 0));
}

void UsersPanel::onRowChanged(const QModelIndex& current, const QModelIndex& previous)
{
    Q_UNUSED(previous)
    // Edits not applied go without a question.
    if (current.isValid())
        userInfoPanel->showUser(current.data().toString());
}

void UsersPanel::showUserInfo(const QString& username)
{
    updateConnectionState();
    selectUser(username);
}

// Shared by both outcomes of an addition; the reload puts a just-added user into the list before
// the caller selects it.
void UsersPanel::endAddition()
{
    newUserInfoPanel->hide();
    userInfoPanel->show();
    ui->listView->setEnabled(true);
    updateConnectionState();
}

void UsersPanel::addUser()
{
    userInfoPanel->hide();
    ui->listView->clearSelection();
    ui->listView->setEnabled(false);
    // The new-user editor is built once and reused, so its signals are connected only once; on
    // reuse the form is emptied and prepared again.
    if (newUserInfoPanel) {
        newUserInfoPanel->show();
        newUserInfoPanel->clearForm();
        newUserInfoPanel->prepareNewUser();
        return;
    }
    newUserInfoPanel = new UserInfoPanel(db, UserInfoPanel::NewUser);
    ui->splitter->addWidget(newUserInfoPanel);
    newUserInfoPanel->setFocus();
    // endAddition reloads the list first, so the added login has a row by the time selectUser
    // looks for it.
    connect(newUserInfoPanel, &UserInfoPanel::newUserAdded, this, [this](const QString& username) {
        endAddition();
        selectUser(username);
    });
    connect(newUserInfoPanel, &UserInfoPanel::newUserCancelled, this, &UsersPanel::endAddition);
}

void UsersPanel::duplicateUser()
{
    // The list shows only the first of the model's columns.
    const QModelIndexList selected = ui->listView->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        QMessageBox::warning(this, tr("Select a User"), tr("Please select a username to copy from."));
        return;
    }
    // Read before addUser, which clears the list's selection.
    const QString name = selected.first().data().toString();
    // A dead connection stops the copy before the list is disabled; an empty last error shows no
    // message.
    if (!db->isAlive()) {
        if (!db->lastError().isEmpty())
            QMessageBox::critical(this, CommonConstants::errorTitle(), db->lastError());
        return;
    }
    // addUser must run first: reusing the editor clears its form, which would wipe a copy made
    // beforehand.
    addUser();
    newUserInfoPanel->copyFromUser(name);
}

void UsersPanel::on_searchButton_clicked()
{
    proxyModel->setFilterText(ui->searchEdit->text());
}

void UsersPanel::on_searchEdit_returnPressed()
{
    proxyModel->setFilterText(ui->searchEdit->text());
}

void UsersPanel::on_refreshButton_clicked()
{
    // An empty string when no row is current, which makes selectUser fall back to the first row.
    const QString current = ui->listView->currentIndex().data().toString();
    updateConnectionState();
    selectUser(current);
}

void UsersPanel::focusInEvent(QFocusEvent* event)
{
    // Focus given to the page moves on to the list, so keyboard navigation starts there.
    ui->listView->setFocus(Qt::OtherFocusReason);
    QFrame::focusInEvent(event);
}
