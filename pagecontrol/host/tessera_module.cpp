// The page control library.
