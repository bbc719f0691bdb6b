#pragma once

class QDialog;
class QWidget;

// Shows a dialog modally, in front of `owner` when there is one (nullptr: no owner).
void execWithOwner(QDialog& dialog, QWidget* owner);
