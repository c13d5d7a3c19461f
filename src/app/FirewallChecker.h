#pragma once

// Looks at the platform firewall once at start-up, in the least form start-up needs until the
// before-use advice is built. On Linux there is no one firewall whose state can be read
// without privileges, so it reads nothing; nothing else in the program uses its result.
// GUI thread; owned by the start-up initialiser.
class FirewallChecker {
public:
    FirewallChecker();
};
