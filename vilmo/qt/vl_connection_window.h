// "Start Connection": the ports and rates of the connection dialog over its logic.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include "vilmo/core/vl_connection.h"

namespace jx::vilmo {

class ConnectionWindow : public QDialog {
  Q_OBJECT
 public:
  explicit ConnectionWindow(ConnectionDialog& dialog, QWidget* parent = nullptr);
  // Shows the logic's state.
  void Refresh();

  QComboBox* Ports() const { return ports_; }
  QComboBox* Rates() const { return rates_; }
  QPushButton* ConnectButton() const { return connect_; }
  QPushButton* AbortButton() const { return abort_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override {}

 private:
  ConnectionDialog& dialog_;
  QComboBox* ports_;
  QComboBox* rates_;
  QPushButton* connect_;
  QPushButton* abort_;
  bool refreshing_ = false;
};

}  // namespace jx::vilmo
