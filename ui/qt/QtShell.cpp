/*
 * An address that fails strict parsing returns false before the desktop is asked; true does not
 * prove that a page opened.
 */
#include "ui/qt/QtShell.hpp"

#include <QByteArray>
#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace dca::qt {

bool QtShell::OpenWebAddress(NativeWindow /*owner*/, std::string_view address) {
  const QUrl url(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())),
                 QUrl::StrictMode);
  if (!url.isValid()) {
    return false;
  }
  return QDesktopServices::openUrl(url);
}

}  // namespace dca::qt
