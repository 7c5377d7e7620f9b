#pragma once
// The "3D Web Share" dialog: this installation's usage and quota on the share service, its
// shares with expiry, size, PIN, status and link, opening and copying links, deleting
// checked shares, and sharing the view that opened it. A PIN is shown as "Set" or "None";
// each set PIN has a reveal of its own.
#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>

class QLabel;
class QNetworkAccessManager;
class QPushButton;
class QTableWidget;

class WebShareManagerDialog : public QDialog {
public:
    struct Host {
        // Whether the 3D view that opened the dialog still exists; empty: opened without one.
        std::function<bool()> viewAvailable;
        // Shares that view (the upload command with its own dialogs).
        std::function<void()> shareView;
    };

    WebShareManagerDialog(QWidget *parent, Host host);
    ~WebShareManagerDialog() override;

    // Shows the dialog until it is closed; each share closes it, runs the share and shows
    // it again with a reloaded list.
    void run();

    // True when the request ended without a transport error (HTTP errors count as such);
    // the answer is filled in every case.
    bool sendShareRequest(const QString &suffix, bool remove, QJsonObject &answer);
    void refreshShares();
    void deleteCheckedShares();
    void updateShareButtons();
    int checkedShareCount() const;

    QLabel *usageLabel = nullptr;
    QTableWidget *table = nullptr;
    QLabel *statusLabel = nullptr;
    QPushButton *refreshButton = nullptr;
    QPushButton *deleteButton = nullptr;
    QPushButton *shareButton = nullptr;
    QPushButton *closeButton = nullptr;

    bool busy = false;
    bool deleting = false;
    bool usageLoaded = false;
    bool usageShown = false;  // the usage label has shown an answer at least once
    bool shareAllowed = false;
    QJsonArray shares;

    int requestTimeoutMs = 30000;
    int transferTimeoutMs = 30000;

private:
    void fillTable();
    QWidget *pinCell(const QString &pin);
    QWidget *linkCell(const QString &url);
    bool viewAvailable() const;

    Host m_host;
    QNetworkAccessManager *m_network = nullptr;
};

// "Shares: … used · Available: …" and the storage, duration and identifier lines of a list
// answer. The identifier line is left out when it would show this installation's
// identifier or share credential.
QString webShareUsageText(const QJsonObject &answer, const QStringList &secrets);
