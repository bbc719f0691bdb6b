#pragma once
#include <QMainWindow>
#include <QString>
#include <memory>

class Connection;

// The main window: the job list, the job's tabs and the commands.
class Main : public QMainWindow {
    Q_OBJECT
public:
    explicit Main(QWidget* parent = nullptr);
    ~Main() override;

    // The system database's connection string, set once at start-up.
    QString conSysFile;
    // The window's own shared connection, re-pointed by LoadDB before each reader.
    std::unique_ptr<Connection> connDB;
    void LoadDB(const QString& dbfile);
};
