#ifndef COMMONCONSTANTS_H
#define COMMONCONSTANTS_H

#include <QCoreApplication>
#include <QString>

// File extensions, file-dialog filters, message-box titles and help file names
// shared across the program. The titles are functions so that they are translated
// with the translator loaded at the time of use.
class CommonConstants
{
    Q_DECLARE_TR_FUNCTIONS(CommonConstants)

public:
    static constexpr char CsvExtension[] = "csv";
    static constexpr char XmlExtension[] = "xml";
    static constexpr char CsvFileFilter[] = "CSV Files (*.csv)";
    static constexpr char XmlFileFilter[] = "XML Files (*.xml)";
    static constexpr char DefaultExportProfileFile[] = "exportprofile.json";
    static constexpr char ExportProfileFileFilter[] = "Export Config Files (*.json)";
    static constexpr char LegacyDataFileExtension[] = "kl2";
    static constexpr char HelpFolder[] = "doc";
    static constexpr char HelpCollectionDatabase[] = "korvalin-db.qhc";
    static constexpr char HelpCollectionStandAlone[] = "korvalin-sa.qhc";
    static constexpr char HelpNamespace[] = "com.vaskerundorlemquistabylon.korvalin2.200";
    // The product as both programs name it: "VKD Korvalin 2.2.7".
    static constexpr char MakerName[] = "VKD";
    static constexpr char ProductName[] = "Korvalin";
    static constexpr char ProductVersion[] = "2.2.7";
    static constexpr char MakerHomePage[] = "https://www.vaskerundorlemquistabylon.com/";

    static QString errorTitle();
    static QString warningTitle();
    static QString informationTitle();
    static QString successTitle();

private:
    CommonConstants() = delete;
};

#endif // COMMONCONSTANTS_H
