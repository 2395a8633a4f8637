# The settings window, its panes and the onboarding window.
