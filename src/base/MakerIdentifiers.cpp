/*
 * Keeps one process-wide copy, unlocked; references handed out earlier show whatever is set later.
 */
#include "base/MakerIdentifiers.h"

namespace {

MakerIdentifiers gIdentifiers;

}  // namespace

const MakerIdentifiers& GetMakerIdentifiers() {
    return gIdentifiers;
}

void SetMakerIdentifiers(const MakerIdentifiers& identifiers) {
    gIdentifiers = identifiers;
}
