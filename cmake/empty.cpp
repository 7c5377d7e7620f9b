// An empty source for a library whose folder has no source file yet.
