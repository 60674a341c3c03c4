// The one source of the targets that only hold the precompiled headers the others reuse.
