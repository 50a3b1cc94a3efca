// Lets a library whose sources are still being written build as an empty archive.
