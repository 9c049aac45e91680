/*
 * Shows a warning and returns only once the user has closed it, because exec() runs its own event
 * loop.
 */
#include "ui/qt/QtMessageBox.hpp"

#include <QMessageBox>
#include <QString>
#include <QWidget>

namespace dca::qt {
namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void QtMessageBox::ShowWarning(NativeWindow owner, std::string_view title,
                               std::string_view message) {
  // An owner of zero, or one that is no widget of this process, gives a box without a parent.
  QWidget* parent = owner != 0 ? QWidget::find(static_cast<WId>(owner)) : nullptr;
  QMessageBox box(QMessageBox::Warning, FromUtf8(title), FromUtf8(message), QMessageBox::Ok,
                  parent);
  box.setWindowModality(Qt::ApplicationModal);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace dca::qt
