#ifndef DOCDETAILMODEL_H
#define DOCDETAILMODEL_H

#include <QStandardItemModel>
#include <QStringList>

class Korvalindb;

// The details of one stored measurement as rows of label and value, one
// section at a time: 0 Summary, 1 Sample Information, 2 Measuring
// Configuration, 3 Results, 4 Signatures (four items a row). Every
// showDocument reads the document afresh; nothing is kept between calls.
class DocDetailModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum DetailType {
        Summary = 0,
        SampleInformation = 1,
        MeasuringConfiguration = 2,
        Results = 3,
        Signatures = 4,
        NoDetails = 5
    };

    DocDetailModel(Korvalindb *db, QObject *parent);

    int detailType() const { return m_detailType; }
    // Stores the section and removes all rows.
    void setDetailType(int type);
    // Removes all rows, then adds the section's rows of the document (none
    // for an id of 0 or below).
    void showDocument(int docId);

private:
    void loadDocumentDetails(int docId);
    void loadSignatureDetails(int docId);
    void appendRow(const QStringList &texts);
    void removeAllRows();

    Korvalindb *m_db;
    int m_detailType = NoDetails;
};

#endif // DOCDETAILMODEL_H
