#pragma once

#include <QDate>

// Today's date from the local clock, in one place so tests can fix it.
QDate hoje();

// Fixes the date hoje() returns; an invalid date gives the clock back.
void fixa_hoje(const QDate& dia);
