// Placeholder until the DOS services land.
