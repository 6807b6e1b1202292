#include "health_probe.hpp"

#include "addresses.hpp"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace zorvel::tray {

bool health_answers_ok(const QString& url, std::chrono::milliseconds timeout) {
    // A manager and a local loop per call: the callers are plain threads without an event loop of
    // their own, and a probe is rare enough that connection reuse does not matter.
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);  // the back end is on this machine; never via a proxy
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("ZorvelTray"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QNetworkReply* reply = manager.get(request);
    bool timed_out = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timed_out = true;
        loop.quit();
    });
    deadline.start(timeout);
    if (!reply->isFinished()) loop.exec();

    bool ok = false;
    if (!timed_out && reply->isFinished()) {
        ok = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    } else {
        reply->abort();
    }
    delete reply;
    return ok;
}

bool is_backend_running(const QString& url, std::chrono::milliseconds timeout) {
    return health_answers_ok(url, timeout);
}

bool is_backend_running() { return is_backend_running(health_url()); }

}  // namespace zorvel::tray
