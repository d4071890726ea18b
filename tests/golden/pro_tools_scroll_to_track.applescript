-- kavrin: scroll to track
tell application "Pro Tools" to activate
tell application "System Events"
	tell process "Pro Tools"
		repeat 30 times
			if exists menu bar 1 then exit repeat
			delay 0.5
		end repeat
		try
			repeat with dialogWindow in (every window whose subrole is "AXDialog")
				try
					repeat with elementValue in (value of every UI element of dialogWindow)
						if ((contents of elementValue) as text) contains "Scroll To Track:" then
							click button "Cancel" of dialogWindow
							exit repeat
						end if
					end repeat
				end try
			end repeat
		end try
		set trackName to "Kick \"A\"\\B"
		try
			click menu item "Scroll to Track..." of menu "Track" of menu bar item "Track" of menu bar 1
		on error
			click menu bar item "Track" of menu bar 1
			delay 0.3
			click menu item "Scroll to Track..." of menu "Track" of menu bar item "Track" of menu bar 1
		end try
		delay 0.5
		set scrollDialog to missing value
		repeat 20 times
			repeat with candidate in (every window)
				if (size of candidate) is {350, 132} then
					set scrollDialog to contents of candidate
					exit repeat
				end if
			end repeat
			if scrollDialog is not missing value then exit repeat
			delay 0.5
		end repeat
		if scrollDialog is missing value then error "Could not find Scroll to Track dialog"
		if not frontmost then error "@@@NOTFRONT@@@"
		try
			click UI element 2 of scrollDialog
			delay 0.2
			keystroke "a" using {command down}
			delay 0.1
		end try
		if not frontmost then error "@@@NOTFRONT@@@"
		keystroke trackName
		delay 0.3
		if not frontmost then error "@@@NOTFRONT@@@"
		key code 36
		log "Successfully navigated to track: " & trackName
	end tell
end tell
