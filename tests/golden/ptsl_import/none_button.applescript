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
			do shell script "curl -s " & quoted form of ("http://localhost:64183/click_at?x=" & clickX & "&y=" & clickY)
		end repeat
	end tell
end tell
