/* The module has no code of its own: its functions are the library's. */
