#pragma once
// Finds the USR-K2/K7 board in front of an RPLIDAR, reads its settings block and saves a
// static IPv4 address and local port into it. Search, read and save each run in a pool
// task; the dialog refuses to close while one runs, and locks itself after a save that
// started writing and did not finish, since the board may then be partly changed.
#include "lidar/netsetup/UsrK7Network.h"

#include <QDialog>
#include <QFutureWatcher>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class CheckedSpinBox;

class UsrK7NetworkSettingsDialog : public QDialog {
    Q_OBJECT

public:
    UsrK7NetworkSettingsDialog(const QString &host, QWidget *parent = nullptr);

    void search();
    void start(bool write, const UsrK7Network::Settings &settings);
    void confirmAndSave();
    UsrK7Board selectedBoard() const;
    void reject() override;

    // What the last acknowledged save stored; its ip is empty until then.
    UsrK7Network::Settings savedSettings() const { return m_savedSettings; }
    bool busy() const { return m_busy; }
    bool locked() const { return m_locked; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool selectionMatches() const;
    void updateControls();
    void invalidateRead();
    void searchFinished();
    void taskFinished();

    QString m_host;
    bool m_busy = false;
    bool m_taskIsWrite = false;
    bool m_locked = false;
    QList<UsrK7Board> m_boards;
    UsrK7Network::Result m_lastRead;
    UsrK7Network::Settings m_savedSettings {QString(), QString(), QString(), 20108};
    QFutureWatcher<UsrK7Network::SearchResult> m_searchWatcher;
    QFutureWatcher<UsrK7Network::Result> m_watcher;

    QComboBox *m_boardList = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_ip = nullptr;
    QLineEdit *m_mask = nullptr;
    QLineEdit *m_gateway = nullptr;
    CheckedSpinBox *m_localPort = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_searchAgain = nullptr;
    QPushButton *m_read = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_close = nullptr;
};
