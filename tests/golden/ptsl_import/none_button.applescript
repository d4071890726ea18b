-- kavrin: none button
tell application "Pro Tools" to activate
tell application "System Events"
	tell process "Pro Tools"
		if not frontmost then error "Pro Tools is not frontmost: the None button was not clicked."
		repeat with paletteWindow in (every window whose title contains "Color Palette")
			set {paletteX, paletteY} to position of paletteWindow
			set {paletteWidth, paletteHeight} to size of paletteWindow
			set clickX to (paletteX + paletteWidth - 40) as integer
			set clickY to (paletteY + 40) as integer
			do shell script "curl -s -H 'Content-Type: application/json' --data-binary " & quoted form of ("{\"x\":" & (clickX) & ",\"y\":" & (clickY) & "}") & " " & quoted form of "http://localhost:64183/click_at"
		end repeat
	end tell
end tell
