#pragma once

// A TCP port of the loopback that nothing listens on, for a throwaway server of a test.
int porta_livre();
