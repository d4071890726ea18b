-- kavrin: focus
tell application "Kavrin" to activate
tell application "Kavrin" to activate
