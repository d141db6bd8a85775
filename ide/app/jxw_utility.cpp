/*
 * Waits while events keep being handled, and checks one of a widget's buttons by position.
 */
#include "ide/app/jxw_utility.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

namespace jx::ide {

void WaitSeconds(double seconds) {
  QElapsedTimer clock;
  clock.start();
  const qint64 wait_ms = static_cast<qint64>(seconds * 1000.0);
  // 0.5 gives 500 ms; zero or less returns without handling events.
  while (clock.elapsed() < wait_ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

void CheckChildButton(QWidget* parent, int index) {
  int i = 0;
  for (QAbstractButton* b : parent->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
    // Skipped before i advances, so a plain button takes no index.
    if (!b->isCheckable()) continue;
    b->setChecked(i == index);
    ++i;
  }
}

}  // namespace jx::ide
