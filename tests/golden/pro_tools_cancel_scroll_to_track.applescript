-- kavrin: cancel scroll to track
tell application "System Events"
	tell process "Pro Tools"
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
	end tell
end tell
