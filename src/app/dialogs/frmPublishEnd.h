#pragma once

// The window that follows a finished publication: view the result, open
// its folder or mail it.

#include "ui/SkinnedDialog.h"

class QPushButton;

namespace pw {

class TPublishEndForm : public TSkinnedDialog {
    Q_OBJECT
public:
    TPublishEndForm(const QString& outputFolder, const QString& bookName, int kind, QWidget* parent = nullptr);

    // The publish folder: output folder + book name, with a trailing '/'.
    static QString PublishFolder(const QString& outputFolder, const QString& bookName);
    // What a reader opens: the folder's "index.html", the archive or the
    // program, by publish kind.
    static QString PublishedFile(const QString& outputFolder, const QString& bookName, int kind);

    QPushButton* BtnEmail() const { return FEmail; }
    QPushButton* BtnBrowse() const { return FBrowse; }
    QPushButton* BtnViewIt() const { return FViewIt; }
    QPushButton* BtnClose() const { return FClose; }

    void BtnViewItClick();
    void BtnBrowseClick();
    void BtnEmailClick();
    // Packs the publish folder, or only fileName inside it, into archive
    // with the program's archiver; false when no archive came of it.
    bool MakeMailArchive(const QString& archive, const QString& fileName);
    // The archive the last "Email" attached.
    QString MailArchive() const { return FMailArchive; }

private:
    QString FOutputFolder;
    QString FBookName;
    int FKind;
    QString FMailArchive;
    QPushButton* FEmail = nullptr;
    QPushButton* FBrowse = nullptr;
    QPushButton* FViewIt = nullptr;
    QPushButton* FClose = nullptr;
};

int ShowPublishEndForm(const QString& outputFolder, const QString& bookName, int kind, QWidget* parent = nullptr);

// A new folder for one mail archive, removed by DeleteMailArchives. The
// mail program reads its attachment after it has been handed the message,
// so the archives stay until the program ends.
QString NewMailArchiveFolder();
// Removes every mail archive folder; runs when the application quits.
void DeleteMailArchives();

} // namespace pw
