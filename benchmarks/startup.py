# An empty program: the start-up time that every other figure has subtracted.
pass
