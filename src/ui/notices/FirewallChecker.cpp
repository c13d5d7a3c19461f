/*
 * Gives FirewallChecker a defaulted constructor and nothing more.
 */
#include "ui/notices/FirewallChecker.h"

FirewallChecker::FirewallChecker() = default;
