// Anchor of the tools library, which may otherwise have no sources of its own.
