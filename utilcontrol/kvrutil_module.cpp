// The utility control library.
