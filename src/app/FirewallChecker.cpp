/*
 * Defines the checker's default constructor, which does no work.
 */
#include "app/FirewallChecker.h"

FirewallChecker::FirewallChecker() = default;
