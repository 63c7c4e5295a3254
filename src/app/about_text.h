#pragma once

#include <QList>
#include <QString>

namespace kvt {

// A library kvt-client is linked with, and its licence.
struct ShippedLibrary {
    QString name;    // as the About box names it, with its version where known
    QString licence; // SPDX-style name
    QString soname;  // start of the shared object's name, as ldd lists it
};

// Every library the client links directly (and OpenCC's own), in the About box's order.
// Keep this list in step with what kvt-client links: a test compares it with ldd's answer.
QList<ShippedLibrary> ShippedLibraries();

// The About box (tray menu N8), in the current language: its caption, and its text with the
// program's name and version, the backend endpoints it talks to and the libraries it ships
// with and their licences.
QString AboutCaption();
QString AboutText();

} // namespace kvt
