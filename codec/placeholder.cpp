// Keeps the library non-empty until the codec lands.
