#pragma once
#include <QString>
#include <exception>

// An error as the windows report it: a number, where it came from and what happened.
// Database errors carry SQLite's error code as their number.
class AppError : public std::exception {
public:
    AppError(long number, QString source, QString description);

    long number() const { return m_number; }
    const QString& source() const { return m_source; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    long m_number;
    QString m_source;
    QString m_description;
    QByteArray m_what;
};

// Error numbers the program raises itself.
namespace ErrorNumber {
constexpr long CantOpen = 14;  // same as SQLite's SQLITE_CANTOPEN
constexpr long BadConnectionString = 3706;
constexpr long NoCurrentRecord = 3021;
constexpr long NoSuchField = 3265;
constexpr long NotUpdatable = 3251;
constexpr long FileNotFound = 53;
constexpr long FileAccess = 75;
}
