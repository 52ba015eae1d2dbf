region = "eu-west-1" // c
count = 4
tags = { Team = "x" }
h = <<EOF
line
EOF
# end
