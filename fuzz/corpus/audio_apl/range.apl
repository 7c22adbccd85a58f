[Monkey's Audio Image Link File]
Image File=image.ape
Start Block=1000
Finish Block=12000

[Monkey's Audio Image Link File Tags]
Title=Two
