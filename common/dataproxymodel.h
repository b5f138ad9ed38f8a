#ifndef DATAPROXYMODEL_H
#define DATAPROXYMODEL_H

#include <QDateTime>
#include <QList>
#include <QSortFilterProxyModel>
#include <QVector>

struct FilterCondition;

// The sort and filter proxy of the data tables. Rows must meet every enabled
// condition and no enabled text exclusion. It works on the source's raw
// values (the edit role, which the SQL models give typed while their display
// text is formatted); where the raw value is a text, numbers, date-times and
// dates are read from it.
class DataProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    // Where the formats come from that texts are read as dates with.
    enum DateFormats {
        ProgramFormats,         // the main program's settings (audit texts with long times)
        ManagementToolFormats   // the stored short date and long time, or the locale's
    };

    // The lists stay the caller's; null means none.
    explicit DataProxyModel(QObject *parent, QList<FilterCondition *> *conditions = nullptr);

    // Each stores the list (null clears it) and filters again; call again
    // after changing the conditions in place.
    void setConditions(QList<FilterCondition *> *list);
    void setExclusions(QList<FilterCondition *> *list);

    void setSourceModel(QAbstractItemModel *model) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    void setDateFormats(DateFormats formats);
    DateFormats dateFormats() const { return m_dateFormats; }

    // The formats that texts are read with, for the current source model.
    QString dateTimeFormat() const;
    QString dateFormat() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    // What sorting compares of one source row: its value and, read once
    // when a text takes part, the number, date-time or date in it.
    struct SortKey
    {
        bool filled = false;
        bool analysed = false;
        bool isNumber = false;
        float number = 0.0f;
        QVariant value;
        QString text;
        QDateTime dateTime;
        QDate date;
    };

    SortKey &sortKey(const QModelIndex &index) const;
    bool keyLessThan(SortKey &left, SortKey &right) const;
    void analyse(SortKey &key) const;
    bool valueLessThan(const QVariant &left, const QVariant &right) const;
    bool textLessThan(const QString &left, const QString &right) const;
    void clearSortKeys();

    bool conditionHolds(const FilterCondition &condition, const QVariant &value) const;
    QDateTime toDateTime(const QVariant &value) const;
    QDate toDate(const QVariant &value) const;

    QList<FilterCondition *> *m_conditions = nullptr;
    QList<FilterCondition *> *m_exclusions = nullptr;
    DateFormats m_dateFormats = ProgramFormats;
    // Each sort reads every row once instead of twice per comparison.
    mutable QVector<SortKey> m_sortKeys;
    mutable int m_sortKeysColumn = -1;
    QList<QMetaObject::Connection> m_sourceConnections;
};

#endif // DATAPROXYMODEL_H
