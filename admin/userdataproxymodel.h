#ifndef USERDATAPROXYMODEL_H
#define USERDATAPROXYMODEL_H

#include <QSortFilterProxyModel>
#include <QString>

// The user list's search: keeps the rows whose login name holds the filter
// text in any case, every row for an empty text. It does not sort.
class UserDataProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit UserDataProxyModel(QObject* parent = nullptr);

    // Filters again at once.
    void setFilterText(const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString filterText;
};

#endif // USERDATAPROXYMODEL_H
