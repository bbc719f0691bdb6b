#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

// One web page fetched by address through libcurl, off the window's thread.
struct WebLimits {
    int connectTimeout = 30;  // seconds to connect
    int stallTimeout = 60;  // seconds without any data
    qint64 maxBytes = 32LL * 1024 * 1024;  // a larger page is refused, never cut
    int maxRedirects = 5;
    QString caFile;  // empty: the system's certificate store
};

struct WebPage {
    bool ok = false;
    QString text;  // the page's text, decoded
    QString failure;  // why not, in words for the user
};

class WebFetch : public QObject {
    Q_OBJECT
public:
    explicit WebFetch(QObject* parent = nullptr);
    ~WebFetch() override;

    // Why an address cannot be fetched (not http or https, malformed), or "".
    static QString addressProblem(const QString& address);
    // The page's text by the charset its server or the page itself declares, else UTF-8.
    // False with `failure` set when the bytes are not text in that charset.
    static bool decode(const QByteArray& bytes, const QByteArray& contentType, QString* text, QString* failure);

    // Starts fetching; finished() follows on this object's thread, unless abort() comes first.
    void start(const QString& address, const WebLimits& limits = WebLimits());
    // Abandons the fetch at once: its result is never told.
    void abort();
    bool isRunning() const { return m_running; }

signals:
    void finished(const WebPage& page);

private:
    struct Transfer;
    void stop();

    std::shared_ptr<Transfer> m_transfer;
    std::thread m_thread;
    bool m_running = false;
};
