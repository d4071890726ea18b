-- kavrin: palette click
tell application "Pro Tools" to activate
tell application "System Events"
	tell process "Pro Tools"
		if not (exists window "Color Palette") then
			click menu item "Color Palette" of menu "Window" of menu bar item "Window" of menu bar 1
		end if
		delay 0.1
		try
			click UI element 14 of row 3 of table "Color Palette View" of window "Color Palette"
		on error
			if not frontmost then error "Pro Tools is not frontmost: the palette was not clicked."
			set {paletteX, paletteY} to position of window "Color Palette"
			set clickX to (paletteX + 319) as integer
			set clickY to (paletteY + 99) as integer
			do shell script "curl -s -H 'Content-Type: application/json' --data-binary " & quoted form of ("{\"x\":" & (clickX) & ",\"y\":" & (clickY) & "}") & " " & quoted form of "http://localhost:64183/click_at"
		end try
	end tell
end tell
